#include "Support/MissingFrames.hpp"

#include "Support/Process.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace support {

MissingFrames MissingFrames::count(const std::vector<double>& times, double rate, double seconds)
{
    MissingFrames result;
    result.frames = int(times.size());
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double step = (times[i] - times[i - 1]) * rate;
        if (step > 1.5) {
            ++result.gaps;
            result.inGaps += int(std::lround(step)) - 1;
        }
    }
    const int expected = int(std::lround(seconds * rate));
    result.atTheEnds = std::max(0, expected - result.frames - result.inGaps);
    return result;
}

MissingFrames MissingFrames::inMovie(const std::string& path, double rate, double seconds)
{
    auto json = nlohmann::json::parse(
        ffprobe({"-print_format", "json", "-show_frames", "-select_streams", "v:0", "-show_entries", "frame=pts_time", path}),
        nullptr, false);
    std::vector<double> times;
    if (!json.is_discarded() && json.contains("frames"))
        for (auto& frame : json["frames"])
            if (frame.contains("pts_time"))
                times.push_back(std::stod(frame["pts_time"].get<std::string>()));
    std::sort(times.begin(), times.end());
    return count(times, rate, seconds);
}

}
