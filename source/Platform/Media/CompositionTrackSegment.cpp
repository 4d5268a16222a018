#include "Platform/Media/CompositionTrackSegment.hpp"

namespace platform::media {

namespace {

using Wide = __int128;

// floor(numerator / denominator) for a positive denominator.
Wide floorDivide(Wide numerator, Wide denominator)
{
    Wide quotient = numerator / denominator;
    if ((numerator % denominator != 0) && (numerator < 0))
        --quotient;
    return quotient;
}

}

MediaTime multiplyByRatio(const MediaTime& time, std::int64_t multiplier, std::int64_t divisor)
{
    if (!time.isNumeric() || divisor == 0)
        return MediaTime::invalidTime();
    Wide numerator = Wide(time.value) * multiplier;
    Wide denominator = divisor;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return MediaTime::make(std::int64_t(floorDivide(numerator, denominator)), time.timescale);
}

MediaTime CompositionTrackSegment::sourceTime(const MediaTime& targetTime) const
{
    if (!targetTime.isNumeric() || !target.start.isNumeric() || !source.start.isNumeric() || target.duration.value == 0)
        return MediaTime::invalidTime();
    // Everything as a fraction of seconds:
    // source.start + (t − target.start) × (sd.value / sd.scale) / (td.value / td.scale).
    const MediaTime offset = targetTime - target.start;
    Wide numerator = Wide(offset.value) * source.duration.value * target.duration.timescale;
    Wide denominator = Wide(offset.timescale) * source.duration.timescale * target.duration.value;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // In units of the stream's time base, rounded down.
    const Wide scale = sourceTimeScale;
    const Wide start = Wide(source.start.value) * scale;
    const Wide startDenominator = source.start.timescale;
    const Wide units = floorDivide(start * denominator + numerator * scale * startDenominator, startDenominator * denominator);
    return MediaTime::make(std::int64_t(units), sourceTimeScale);
}

}
