#include "Studio/Preview/TrackPreviewLayout.hpp"

#include <cmath>
#include <cstdint>

namespace studio {

std::optional<petrin::Size> layoutPreviewCells(double sourceSecond, double previewHeight, double pixelWidth, double pixelHeight,
    double duration, std::vector<double>& times)
{
    times.clear();
    if (!(sourceSecond > 0) || !(previewHeight > 0))
        return std::nullopt;
    if (!(pixelWidth > 0) || !(pixelHeight > 0) || !std::isfinite(duration) || duration < 0)
        return std::nullopt;
    const double previewWidth = std::round(pixelWidth * previewHeight / pixelHeight);
    if (!(previewWidth > 0))
        return std::nullopt;
    const double cellDuration = previewWidth / sourceSecond;
    if (!(cellDuration > 0))
        return std::nullopt;
    const double cells = std::round(sourceSecond * duration / previewWidth);
    if (!std::isfinite(cells))
        return std::nullopt;
    for (std::int64_t index = 0; index < std::int64_t(cells); ++index)
        times.push_back(double(index) * cellDuration + cellDuration / 2);
    if (times.empty())
        times.push_back(duration * 0.5);
    else if (duration > times.back() + cellDuration / 2)
        times.push_back(duration);
    return petrin::Size { previewWidth, std::round(previewHeight) };
}

}
