#include "Studio/Studio/Audiovisual.hpp"

#include "Studio/Studio/AudiovisualPreviewRequest.hpp"

#include <cmath>
#include <cstdint>

namespace studio {

std::vector<double> previewTimes(double duration, double interval)
{
    if (!(interval > 0) || !std::isfinite(interval))
        return {};
    const double quotient = std::trunc(duration / interval);
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(quotient) || quotient < -9223372036854775808.0 || quotient >= 9223372036854775808.0)
        return {};
    const auto n = static_cast<std::int64_t>(quotient);
    const std::int64_t count = n >= 2 ? n : 1;
    std::vector<double> times;
    times.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        times.push_back(double(i) * interval);
    return times;
}

std::shared_ptr<AudiovisualPreviewRequest> Audiovisual::requestPreviewEvery(double interval, std::optional<petrin::Size> maximumSize)
{
    return requestPreviewAt(previewTimes(duration(), interval), maximumSize);
}

}
