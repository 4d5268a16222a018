#pragma once

#include "Platform/Media/MediaTime.hpp"

#include <string>

namespace platform::media {

// A span of media time: `start` and a non-negative `duration`. A plain value.
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    static constexpr MediaTimeRange zero() { return {MediaTime::zero(), MediaTime::zero()}; }
    static constexpr MediaTimeRange invalidRange() { return {}; }
    // The range from `start` up to, not including, `end`.
    static MediaTimeRange fromTo(const MediaTime& start, const MediaTime& end) { return {start, end - start}; }

    // Both times valid, the duration of epoch 0 and not negative.
    bool isValid() const;
    bool isEmpty() const { return isValid() && duration == MediaTime::zero(); }
    // start + duration.
    MediaTime end() const { return start + duration; }
    // start ≤ time < end.
    bool containsTime(const MediaTime& time) const;
    // The overlap of both ranges; an empty range at the later start when they do not meet.
    MediaTimeRange intersection(const MediaTimeRange& other) const;

    std::string description() const;

    friend bool operator==(const MediaTimeRange& a, const MediaTimeRange& b)
    {
        return a.start == b.start && a.duration == b.duration;
    }
};

}
