#include "Platform/Media/MediaTime.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace platform::media {

namespace {

using Int128 = __int128;

constexpr Int128 int64Max = std::numeric_limits<std::int64_t>::max();
constexpr Int128 int64Min = std::numeric_limits<std::int64_t>::min();

// Position of a time in the total order; numeric times share rank 1.
int rank(const MediaTime& time)
{
    if (!time.isValid())
        return 4;
    if (time.flags & MediaTime::negativeInfinity)
        return 0;
    if (time.flags & MediaTime::positiveInfinity)
        return 3;
    if (time.flags & MediaTime::indefinite)
        return 2;
    return 1;
}

// numerator / denominator (denominator > 0) rounded as asked.
Int128 divideRounding(Int128 numerator, Int128 denominator, MediaTime::Rounding rounding)
{
    Int128 quotient = numerator / denominator;
    Int128 remainder = numerator % denominator;
    if (remainder == 0)
        return quotient;
    bool negative = numerator < 0;
    Int128 absRemainder = remainder < 0 ? -remainder : remainder;
    bool awayFromZero = false;
    switch (rounding) {
    case MediaTime::Rounding::halfAwayFromZero:
        awayFromZero = absRemainder * 2 >= denominator;
        break;
    case MediaTime::Rounding::towardZero:
        awayFromZero = false;
        break;
    case MediaTime::Rounding::awayFromZero:
        awayFromZero = true;
        break;
    case MediaTime::Rounding::towardPositiveInfinity:
        awayFromZero = !negative;
        break;
    case MediaTime::Rounding::towardNegativeInfinity:
        awayFromZero = negative;
        break;
    }
    if (awayFromZero)
        quotient += negative ? -1 : 1;
    return quotient;
}

void appendNumber(std::string& text, auto number)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    text.append(buffer, result.ptr);
}

}

MediaTime MediaTime::makeWithSeconds(double seconds, std::int32_t preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return invalidTime();
    if (std::isinf(seconds))
        return seconds > 0 ? positiveInfinityTime() : negativeInfinityTime();
    std::int32_t timescale = preferredTimescale;
    // Halve the timescale until the value fits; a time too large even at
    // timescale 1 is infinite.
    while (std::fabs(seconds * timescale) >= 9.2233720368547758e18) {
        if (timescale == 1)
            return seconds > 0 ? positiveInfinityTime() : negativeInfinityTime();
        timescale /= 2;
    }
    double scaled = seconds * timescale;
    double rounded = std::round(scaled);
    MediaTime time = make(std::int64_t(rounded), timescale);
    if (rounded != scaled || timescale != preferredTimescale)
        time.flags |= hasBeenRounded;
    return time;
}

double MediaTime::seconds() const
{
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    if (!isNumeric() || timescale == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale, Rounding rounding) const
{
    if (!isNumeric())
        return *this;
    if (newTimescale <= 0 || timescale == 0)
        return invalidTime();
    if (newTimescale == timescale)
        return *this;
    Int128 scaled = divideRounding(Int128(value) * newTimescale, timescale, rounding);
    if (timescale < 0)
        scaled = -scaled;
    if (scaled > int64Max)
        return positiveInfinityTime();
    if (scaled < int64Min)
        return negativeInfinityTime();
    MediaTime result {std::int64_t(scaled), newTimescale, flags, epoch};
    if (Int128(result.value) * timescale != Int128(value) * newTimescale)
        result.flags |= hasBeenRounded;
    return result;
}

int MediaTime::compare(const MediaTime& a, const MediaTime& b)
{
    int rankA = rank(a);
    int rankB = rank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA != 1)
        return 0;
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    // value / timescale compared exactly: a.value · b.timescale against
    // b.value · a.timescale, both products within 95 bits.
    Int128 left = Int128(a.value) * b.timescale;
    Int128 right = Int128(b.value) * a.timescale;
    // A negative timescale flips the sign of one side's fraction.
    if ((a.timescale < 0) != (b.timescale < 0)) {
        left = -left;
        right = -right;
    }
    if (left == right)
        return 0;
    return left < right ? -1 : 1;
}

std::string MediaTime::description() const
{
    std::string text = "CMTime(value: ";
    appendNumber(text, value);
    text += ", timescale: ";
    appendNumber(text, timescale);
    text += ", flags: CMTimeFlags(rawValue: ";
    appendNumber(text, flags);
    text += "), epoch: ";
    appendNumber(text, epoch);
    text += ")";
    return text;
}

namespace {

MediaTime addScaled(const MediaTime& a, const MediaTime& b, bool subtract)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalidTime();
    bool aInfinite = a.isPositiveInfinity() || a.isNegativeInfinity();
    bool bInfinite = b.isPositiveInfinity() || b.isNegativeInfinity();
    bool bPositive = subtract ? b.isNegativeInfinity() : b.isPositiveInfinity();
    if (aInfinite && bInfinite) {
        if (a.isPositiveInfinity() == bPositive)
            return a;
        return MediaTime::invalidTime();
    }
    if (aInfinite)
        return a;
    if (bInfinite)
        return bPositive ? MediaTime::positiveInfinityTime() : MediaTime::negativeInfinityTime();
    if (a.isIndefinite() || b.isIndefinite())
        return MediaTime::indefiniteTime();
    if (a.epoch != b.epoch || a.timescale <= 0 || b.timescale <= 0)
        return MediaTime::invalidTime();

    Int128 lcm = std::lcm(std::int64_t(a.timescale), std::int64_t(b.timescale));
    Int128 sum;
    std::int32_t timescale;
    bool rounded = false;
    if (lcm <= MediaTime::maxTimescale) {
        timescale = std::int32_t(lcm);
        Int128 left = Int128(a.value) * (lcm / a.timescale);
        Int128 right = Int128(b.value) * (lcm / b.timescale);
        sum = subtract ? left - right : left + right;
    } else {
        timescale = MediaTime::maxTimescale;
        // Exact sum over the product of both timescales, then one rounding.
        Int128 denominator = Int128(a.timescale) * b.timescale;
        Int128 left = Int128(a.value) * b.timescale;
        Int128 right = Int128(b.value) * a.timescale;
        Int128 numerator = subtract ? left - right : left + right;
        // numerator / denominator seconds at maxTimescale; numerator stays below
        // 2^96 and maxTimescale below 2^31, so the product fits.
        Int128 scaled = divideRounding(numerator * timescale, denominator, MediaTime::Rounding::halfAwayFromZero);
        rounded = scaled * denominator != numerator * timescale;
        sum = scaled;
    }
    if (sum > int64Max)
        return MediaTime::positiveInfinityTime();
    if (sum < int64Min)
        return MediaTime::negativeInfinityTime();
    MediaTime result = MediaTime::make(std::int64_t(sum), timescale);
    result.epoch = a.epoch;
    if (rounded || ((a.flags | b.flags) & MediaTime::hasBeenRounded))
        result.flags |= MediaTime::hasBeenRounded;
    return result;
}

}

MediaTime operator+(const MediaTime& a, const MediaTime& b)
{
    return addScaled(a, b, false);
}

MediaTime operator-(const MediaTime& a, const MediaTime& b)
{
    return addScaled(a, b, true);
}

std::size_t MediaTimeHash::operator()(const MediaTime& time) const
{
    std::size_t seed = 0;
    auto combine = [&seed](std::uint64_t part) {
        seed ^= std::hash<std::uint64_t> {}(part) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    };
    combine(std::uint64_t(time.value));
    combine(std::uint64_t(std::uint32_t(time.timescale)));
    combine(std::uint64_t(time.epoch));
    combine(time.flags);
    return seed;
}

}
