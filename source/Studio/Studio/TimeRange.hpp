#pragma once

#include "Platform/Foundation/Forward.hpp"

#include <cmath>
#include <limits>

namespace studio {

// An interval of composition or source seconds, closed at both ends. Either
// start ≤ end, or both are NaN: the null range, "no time at all", which is what an
// empty intersection yields. A plain value; any thread.
//
// Every range is built through the constructor, which stops the program when the
// invariant fails, so no invalid range is ever returned. Decoding alone skips the
// check: stored documents are taken as they are.
struct TimeRange {
    double start = 0;
    double end = 0;

    TimeRange() = default;
    TimeRange(double start, double end);

    static TimeRange withDuration(double start, double duration) { return TimeRange(start, start + duration); }
    static TimeRange zero() { return TimeRange(); }
    static TimeRange null();
    static TimeRange infinite() { return TimeRange(0, std::numeric_limits<double>::infinity()); }

    double duration() const { return end - start; }
    bool isEmpty() const { return start == end; }
    bool isZero() const { return start == 0 && end == 0; }
    bool isNull() const { return std::isnan(start) || std::isnan(end); }
    bool isInfinite() const { return start == 0 && end == std::numeric_limits<double>::infinity(); }

    bool contains(double time) const { return start <= time && time <= end; }
    bool overlaps(const TimeRange& other) const;
    bool touches(const TimeRange& other) const;
    // The comparisons are written so that a null receiver gives the null range and a
    // null argument leaves the receiver as it is (every comparison with NaN is false).
    TimeRange unionWith(const TimeRange& other) const;
    TimeRange intersection(const TimeRange& other) const;

    friend TimeRange operator+(const TimeRange& range, double seconds) { return TimeRange(range.start + seconds, range.end + seconds); }
    friend TimeRange operator-(const TimeRange& range, double seconds) { return TimeRange(range.start - seconds, range.end - seconds); }
    // Equal ends, or both null.
    friend bool operator==(const TimeRange& a, const TimeRange& b);

    void encode(platform::foundation::Encoder& encoder) const;
    static TimeRange decode(platform::foundation::Decoder& decoder);

private:
    struct Unchecked { };
    TimeRange(double start, double end, Unchecked) : start(start), end(end) { }
};

// Both ends multiplied by 10^decimalPoints, rounded half away from zero and divided
// back; negative places round to tens, hundreds… A null range stays null.
TimeRange round(const TimeRange& range, int decimalPoints);

}
