#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::media {

// A rational time of the media platform: value / timescale seconds, with flags
// for the non-numeric times (invalid, ±infinity, indefinite) and an epoch that
// separates otherwise equal times of different loops. A plain value: copy freely,
// from any thread.
//
// Ordering is exact (cross multiplication in 128 bits, no floating point) and
// total, so sorting never misbehaves: −∞ < every numeric time < indefinite < +∞
// < invalid; invalid times equal each other. Numeric times of a larger epoch are
// greater whatever their values.
struct MediaTime {
    enum Flags : std::uint32_t {
        valid = 1u << 0,
        hasBeenRounded = 1u << 1,
        positiveInfinity = 1u << 2,
        negativeInfinity = 1u << 3,
        indefinite = 1u << 4,
    };

    enum class Rounding {
        halfAwayFromZero,
        towardZero,
        awayFromZero,
        towardPositiveInfinity,
        towardNegativeInfinity,
    };

    // The largest timescale a computed result is given.
    static constexpr std::int32_t maxTimescale = 0x7fffffff;

    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;
    std::int64_t epoch = 0;

    // value / timescale seconds, valid.
    static constexpr MediaTime make(std::int64_t value, std::int32_t timescale)
    {
        return {value, timescale, valid, 0};
    }
    // The nearest time at the preferred timescale (halved while the value would
    // overflow). NaN gives the invalid time, ±∞ the infinite times.
    static MediaTime makeWithSeconds(double seconds, std::int32_t preferredTimescale);

    static constexpr MediaTime invalidTime() { return {}; }
    static constexpr MediaTime zero() { return {0, 1, valid, 0}; }
    static constexpr MediaTime positiveInfinityTime() { return {0, 0, valid | positiveInfinity, 0}; }
    static constexpr MediaTime negativeInfinityTime() { return {0, 0, valid | negativeInfinity, 0}; }
    static constexpr MediaTime indefiniteTime() { return {0, 0, valid | indefinite, 0}; }

    bool isValid() const { return (flags & valid) != 0; }
    bool isPositiveInfinity() const { return isValid() && (flags & positiveInfinity) != 0; }
    bool isNegativeInfinity() const { return isValid() && (flags & negativeInfinity) != 0; }
    bool isIndefinite() const { return isValid() && (flags & indefinite) != 0; }
    // Valid and neither infinite nor indefinite.
    bool isNumeric() const
    {
        return (flags & (valid | positiveInfinity | negativeInfinity | indefinite)) == valid;
    }

    // NaN for invalid and indefinite times, ±∞ for the infinite ones.
    double seconds() const;

    // The same time at another timescale, rounded as asked; non-numeric times
    // keep their kind.
    MediaTime convertScale(std::int32_t newTimescale, Rounding rounding = Rounding::halfAwayFromZero) const;

    // −1, 0 or 1 by the total order above.
    static int compare(const MediaTime& a, const MediaTime& b);

    // The textual form of log lines:
    // "CMTime(value: 1500000000, timescale: 1000000000, flags: CMTimeFlags(rawValue: 1), epoch: 0)".
    std::string description() const;

    friend bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b)
    {
        return compare(a, b) <=> 0;
    }

    // Sums and differences keep exact values: the result's timescale is the
    // least common multiple of both (rounded to maxTimescale only when larger).
    // Invalid operands give invalid; +∞ − +∞ gives invalid.
    friend MediaTime operator+(const MediaTime& a, const MediaTime& b);
    friend MediaTime operator-(const MediaTime& a, const MediaTime& b);
};

// Hashing combines value, timescale, epoch and flags; equal times of different
// timescales may hash differently, which is the platform's behaviour too.
struct MediaTimeHash {
    std::size_t operator()(const MediaTime& time) const;
};

}
