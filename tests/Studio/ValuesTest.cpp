#include "Studio/Studio/Size.hpp"
#include "Studio/Studio/TimeRange.hpp"
#include "Studio/Studio/Trim.hpp"

#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListDecoder;
using platform::foundation::PropertyListEncoder;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

PropertyList record(std::initializer_list<std::pair<const char*, PropertyList>> entries)
{
    PropertyList::Dictionary dictionary;
    for (const auto& [key, value] : entries)
        dictionary.set(key, value);
    return PropertyList(dictionary);
}

TEST(TimeRange, NullRangeIsEqualToItselfAndNotEmpty)
{
    EXPECT_EQ(TimeRange::null(), TimeRange::null());
    EXPECT_TRUE(TimeRange::null().isNull());
    EXPECT_FALSE(TimeRange::null().isEmpty());
    EXPECT_NE(TimeRange::null(), TimeRange::zero());
    EXPECT_TRUE(TimeRange::zero().isZero());
    EXPECT_TRUE(TimeRange::infinite().isInfinite());
    EXPECT_EQ(TimeRange::withDuration(1, 2), TimeRange(1, 3));
}

TEST(TimeRange, ContainsBothEnds)
{
    const TimeRange range(1, 2);
    EXPECT_TRUE(range.contains(1));
    EXPECT_TRUE(range.contains(2));
    EXPECT_FALSE(range.contains(2.0000001));
    EXPECT_FALSE(range.contains(0.9999999));
    EXPECT_FALSE(TimeRange::null().contains(notANumber));
}

TEST(TimeRange, OverlapTouchUnionAndIntersection)
{
    struct Case {
        TimeRange a, b;
        bool overlaps, touches;
        TimeRange unionRange, intersection;
    };
    const Case cases[] = {
        { { 0, 1 }, { 1, 2 }, false, true, { 0, 2 }, TimeRange::null() },
        { { 1, 1 }, { 1, 1 }, true, false, { 1, 1 }, { 1, 1 } },
        { { 1, 1 }, { 1, 2 }, false, true, { 1, 2 }, TimeRange::null() },
        { { 1.5, 1.5 }, { 1, 2 }, true, false, { 1, 2 }, TimeRange::null() },
        { { 0, 1 }, { 2, 3 }, false, false, { 0, 3 }, TimeRange::null() },
        { { 0, 2 }, { 1, 3 }, true, false, { 0, 3 }, { 1, 2 } },
        // A null receiver yields null; a null argument leaves the receiver.
        { TimeRange::null(), { 1, 2 }, false, false, TimeRange::null(), TimeRange::null() },
        { { 1, 2 }, TimeRange::null(), false, false, { 1, 2 }, { 1, 2 } },
        { { 1, 1 }, TimeRange::null(), false, false, { 1, 1 }, TimeRange::null() },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.a.start << "-" << row.a.end << " with " << row.b.start << "-" << row.b.end);
        EXPECT_EQ(row.a.overlaps(row.b), row.overlaps);
        EXPECT_EQ(row.a.touches(row.b), row.touches);
        EXPECT_EQ(row.a.unionWith(row.b), row.unionRange);
        EXPECT_EQ(row.a.intersection(row.b), row.intersection);
    }
}

TEST(TimeRange, MovesBySeconds)
{
    EXPECT_EQ(TimeRange(1, 2) + 0.5, TimeRange(1.5, 2.5));
    EXPECT_EQ(TimeRange(1, 2) - 1, TimeRange(0, 1));
    EXPECT_DOUBLE_EQ(TimeRange(1, 2.5).duration(), 1.5);
}

TEST(TimeRange, RoundsHalvesAwayFromZero)
{
    struct Case {
        double value;
        int places;
        double rounded;
    };
    const Case cases[] = {
        { 1.25, 1, 1.3 }, { -1.25, 1, -1.3 }, { 0.0625, 3, 0.063 }, { 250, -2, 300 }, { 567.8, -1, 570 }, { 2.5, 0, 3 }, { 3.5, 0, 4 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.value << " at " << row.places);
        auto rounded = round(TimeRange(row.value, row.value), row.places);
        EXPECT_DOUBLE_EQ(rounded.start, row.rounded);
        EXPECT_DOUBLE_EQ(rounded.end, row.rounded);
    }
    EXPECT_EQ(round(TimeRange(2.5, 3.5), 0), TimeRange(3, 4));
    EXPECT_EQ(round(TimeRange(-1.25, 1.25), 1), TimeRange(-1.3, 1.3));
    EXPECT_TRUE(round(TimeRange::null(), 2).isNull());
}

TEST(TimeRangeDeathTest, AnEndBeforeTheStartStops)
{
    EXPECT_DEATH(TimeRange(2, 1), "TimeRange end must not be earlier than its start.");
    EXPECT_DEATH(TimeRange(notANumber, 1), "TimeRange end must not be earlier than its start.");
    EXPECT_DEATH(TimeRange::withDuration(1, -1), "TimeRange end must not be earlier than its start.");
}

TEST(Trim, DurationIsBothCuts)
{
    EXPECT_DOUBLE_EQ((Trim { 0.5, 1.5 }).duration(), 2);
    EXPECT_EQ((Trim { 0.5, 1.5 }), (Trim { 0.5, 1.5 }));
    EXPECT_NE((Trim { notANumber, 0 }), (Trim { notANumber, 0 }));
}

TEST(Size, PointsPixelsAndDensity)
{
    auto retina = Size::fromPixels({ 2880, 1800 }, 2.0);
    EXPECT_EQ(retina, Size(1440.0, 900.0, 2.0));
    EXPECT_EQ(retina.pixels(), (petrin::Size { 2880, 1800 }));
    EXPECT_EQ(Size::fromPixels(petrin::Size { 2880, 1800 }), Size(2880, 1800, 1.0));
    EXPECT_EQ(Size(1440, 900).withPixelDensity(2).pixels(), (petrin::Size { 2880, 1800 }));
    EXPECT_EQ(withPixelDensity(petrin::Size { 10, 20 }, 3), Size(10.0, 20.0, 3.0));
    EXPECT_EQ(Size::zero(), Size(0, 0, 1.0));

    Size size(100, 50, 2.0);
    size.setPixels({ 400, 300 });
    EXPECT_EQ(size, Size(200.0, 150.0, 2.0));
    size.setPoints({ 7, 8 });
    EXPECT_EQ(size, Size(7.0, 8.0, 2.0));
    EXPECT_EQ(Size::fromPoints(petrin::Size { 7, 8 }), Size(7.0, 8.0));
}

TEST(ValueCoding, RoundTripsUnderTheFieldNames)
{
    PropertyListEncoder encoder;
    PropertyListDecoder decoder;
    auto size = encoder.encodeToValue(Size(1440.0, 900.0, 2.0));
    EXPECT_EQ(size, record({ { "width", PropertyList(1440.0) }, { "height", PropertyList(900.0) }, { "pixelDensity", PropertyList(2.0) } }));
    EXPECT_EQ(size.dictionary()->keys(), (std::vector<std::string> { "width", "height", "pixelDensity" }));
    EXPECT_EQ(decoder.decodeFromValue<Size>(size), Size(1440.0, 900.0, 2.0));
    auto trim = encoder.encodeToValue(Trim { 1, 2.5 });
    EXPECT_EQ(trim, record({ { "start", PropertyList(1.0) }, { "end", PropertyList(2.5) } }));
    EXPECT_EQ(trim.dictionary()->keys(), (std::vector<std::string> { "start", "end" }));
    EXPECT_EQ(decoder.decodeFromValue<Trim>(trim), (Trim { 1, 2.5 }));
    EXPECT_EQ(decoder.decodeFromValue<TimeRange>(encoder.encodeToValue(TimeRange(1, 2))), TimeRange(1, 2));
}

TEST(ValueCoding, MissingOrNonNumericFieldsFailButRangesAreNotChecked)
{
    PropertyListDecoder decoder;
    EXPECT_THROW(decoder.decodeFromValue<Size>(record({ { "width", PropertyList(1.0) }, { "height", PropertyList(1.0) } })),
        platform::foundation::DecodingError);
    EXPECT_THROW(decoder.decodeFromValue<Trim>(record({ { "start", PropertyList(std::string("1")) }, { "end", PropertyList(1.0) } })),
        platform::foundation::DecodingError);
    auto reversed = decoder.decodeFromValue<TimeRange>(record({ { "start", PropertyList(2.0) }, { "end", PropertyList(1.0) } }));
    EXPECT_EQ(reversed.start, 2);
    EXPECT_EQ(reversed.end, 1);
}

}}
