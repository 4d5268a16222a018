#pragma once

#include "Platform/Media/MediaTimeRange.hpp"

#include <filesystem>

namespace platform::media {

// value × multiplier / divisor exactly, at the time's own timescale, rounded
// toward negative infinity; non-numeric times and a zero divisor give invalid.
MediaTime multiplyByRatio(const MediaTime& time, std::int64_t multiplier, std::int64_t divisor);

// One piece of a composition track: a range of one stream of a file, placed (and
// possibly stretched) at a range of composition time. A plain value; any thread.
struct CompositionTrackSegment {
    std::filesystem::path sourceURL;
    int streamIndex = -1;
    // The stream's time base, 1/`sourceTimeScale` seconds.
    std::int32_t sourceTimeScale = 600;
    MediaTimeRange source;
    MediaTimeRange target;

    // source.start + (t − target.start) × source.duration / target.duration, exact,
    // then rounded down to the stream's time base.
    MediaTime sourceTime(const MediaTime& targetTime) const;

    friend bool operator==(const CompositionTrackSegment&, const CompositionTrackSegment&) = default;
};

}
