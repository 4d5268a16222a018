#include "Platform/Media/MediaTimeRange.hpp"

#include <algorithm>

namespace platform::media {

bool MediaTimeRange::isValid() const
{
    return start.isValid() && duration.isValid() && duration.epoch == 0 && duration >= MediaTime::zero();
}

bool MediaTimeRange::containsTime(const MediaTime& time) const
{
    return isValid() && time.isValid() && time >= start && time < end();
}

MediaTimeRange MediaTimeRange::intersection(const MediaTimeRange& other) const
{
    if (!isValid() || !other.isValid())
        return invalidRange();
    MediaTime laterStart = std::max(start, other.start);
    MediaTime earlierEnd = std::min(end(), other.end());
    if (earlierEnd <= laterStart)
        return {laterStart, MediaTime::zero()};
    return fromTo(laterStart, earlierEnd);
}

std::string MediaTimeRange::description() const
{
    return "CMTimeRange(start: " + start.description() + ", duration: " + duration.description() + ")";
}

}
