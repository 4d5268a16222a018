#pragma once

#include "Avwrap/FFmpeg.hpp"

#include <cstdint>

namespace avwrap {

// A fraction as FFmpeg's time bases and rates have it, never reduced: 1/2 and
// 2/4 are different values.
struct Rational {
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;

    constexpr Rational() = default;
    constexpr Rational(std::int64_t numerator, std::int64_t denominator)
        : numerator(numerator)
        , denominator(denominator)
    {
    }

    // Both parts narrowed to FFmpeg's 32 bits; callers keep within that range.
    constexpr AVRational native() const { return AVRational { static_cast<int>(numerator), static_cast<int>(denominator) }; }
    constexpr Rational inverted() const { return Rational(denominator, numerator); }
    constexpr bool operator==(const Rational&) const = default;
};

constexpr Rational avwrapped(AVRational rational) { return Rational(rational.num, rational.den); }

}
