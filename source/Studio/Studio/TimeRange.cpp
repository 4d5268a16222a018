#include "Studio/Studio/TimeRange.hpp"

#include "Platform/Foundation/KeyedCoding.hpp"
#include "Sturdel/Fatal.hpp"

namespace studio {

TimeRange::TimeRange(double start, double end)
    : start(start)
    , end(end)
{
    const bool bothNaN = std::isnan(start) && std::isnan(end);
    if (!bothNaN && !(end >= start))
        sturdel::fatal("TimeRange end must not be earlier than its start.");
}

TimeRange TimeRange::null()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    return TimeRange(nan, nan, Unchecked {});
}

bool operator==(const TimeRange& a, const TimeRange& b)
{
    if (a.isNull() && b.isNull())
        return true;
    return a.start == b.start && a.end == b.end;
}

bool TimeRange::overlaps(const TimeRange& other) const
{
    if (*this == other)
        return true;
    return start < other.end && other.start < end;
}

bool TimeRange::touches(const TimeRange& other) const
{
    return (end == other.start && other.end > start) || (other.end == start && end > other.start);
}

TimeRange TimeRange::unionWith(const TimeRange& other) const
{
    const double newStart = other.start < start ? other.start : start;
    const double newEnd = end <= other.end ? other.end : end;
    return TimeRange(newStart, newEnd);
}

TimeRange TimeRange::intersection(const TimeRange& other) const
{
    if (*this == other)
        return *this;
    const double newStart = start <= other.start ? other.start : start;
    const double newEnd = other.end < end ? other.end : end;
    if (newEnd > newStart)
        return TimeRange(newStart, newEnd);
    return null();
}

void TimeRange::encode(platform::foundation::Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("start", start);
    keyed.encode("end", end);
}

TimeRange TimeRange::decode(platform::foundation::Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    return TimeRange(keyed.decode<double>("start"), keyed.decode<double>("end"), Unchecked {});
}

TimeRange round(const TimeRange& range, int decimalPoints)
{
    const double factor = std::pow(10.0, decimalPoints);
    return TimeRange(std::round(range.start * factor) / factor, std::round(range.end * factor) / factor);
}

}
