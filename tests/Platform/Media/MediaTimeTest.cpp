#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/MediaTimeRange.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace TAVRO_TEST_FILE {

using platform::media::MediaTime;
using platform::media::MediaTimeRange;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

struct OrderCase {
    const char* name;
    MediaTime a;
    MediaTime b;
    int expected;
};

TEST(MediaTime, OrdersExactlyAcrossTimescalesAndKinds)
{
    const OrderCase cases[] = {
        {"same value different scale", MediaTime::make(1, 2), MediaTime::make(500, 1000), 0},
        {"thirds against decimals", MediaTime::make(1, 3), MediaTime::make(333333333, 1000000000), 1},
        {"negative values", MediaTime::make(-3, 4), MediaTime::make(-2, 3), -1},
        {"nanoseconds against 600", MediaTime::make(1500000000, 1000000000), MediaTime::make(900, 600), 0},
        // Products near 2^94 need 128 bits; doubles would call these equal.
        {"int64 max at two scales", MediaTime::make(int64Max, int32Max), MediaTime::make(int64Max - 1, int32Max), 1},
        {"int64 max against one above in another scale", MediaTime::make(int64Max, 1000000000),
            MediaTime::make(int64Max / 1000 + 1, 1000000), -1},
        {"int64 min against max", MediaTime::make(int64Min, 1), MediaTime::make(int64Max, 1), -1},
        {"int64 min at big scale equals halved", MediaTime::make(int64Min, 2), MediaTime::make(int64Min / 2, 1), 0},
        {"negative infinity below min", MediaTime::negativeInfinityTime(), MediaTime::make(int64Min, 1), -1},
        {"positive infinity above max", MediaTime::positiveInfinityTime(), MediaTime::make(int64Max, 1), 1},
        {"indefinite above numeric", MediaTime::indefiniteTime(), MediaTime::make(int64Max, 1), 1},
        {"indefinite below positive infinity", MediaTime::indefiniteTime(), MediaTime::positiveInfinityTime(), -1},
        {"invalid above positive infinity", MediaTime::invalidTime(), MediaTime::positiveInfinityTime(), 1},
        {"invalid equals invalid", MediaTime::invalidTime(), MediaTime {5, 7, 0, 0}, 0},
        {"later epoch greater", MediaTime {1, 1, MediaTime::valid, 1}, MediaTime::make(100, 1), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaTime::compare(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(MediaTime::compare(c.b, c.a), -c.expected) << c.name << " (reversed)";
        EXPECT_EQ(c.a == c.b, c.expected == 0) << c.name;
        EXPECT_EQ(c.a < c.b, c.expected < 0) << c.name;
    }
}

TEST(MediaTime, ConvertsToAndFromSeconds)
{
    EXPECT_DOUBLE_EQ(MediaTime::make(1500000000, 1000000000).seconds(), 1.5);
    EXPECT_TRUE(std::isnan(MediaTime::invalidTime().seconds()));
    EXPECT_TRUE(std::isnan(MediaTime::indefiniteTime().seconds()));
    EXPECT_EQ(MediaTime::positiveInfinityTime().seconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(MediaTime::negativeInfinityTime().seconds(), -std::numeric_limits<double>::infinity());

    auto time = MediaTime::makeWithSeconds(3.2, 600);
    EXPECT_EQ(time.value, 1920);
    EXPECT_EQ(time.timescale, 600);
    EXPECT_TRUE(time.isNumeric());
    EXPECT_EQ(MediaTime::makeWithSeconds(0.1, 600).value, 60);
    EXPECT_FALSE(MediaTime::makeWithSeconds(std::nan(""), 600).isValid());
    EXPECT_TRUE(MediaTime::makeWithSeconds(INFINITY, 600).isPositiveInfinity());
    // Too large for the timescale: the timescale halves, the value still fits.
    auto huge = MediaTime::makeWithSeconds(1e13, 1000000000);
    EXPECT_LT(huge.timescale, 1000000000);
    EXPECT_NEAR(huge.seconds(), 1e13, 1);
    EXPECT_TRUE(huge.flags & MediaTime::hasBeenRounded);
}

TEST(MediaTime, AddsAndSubtractsExactly)
{
    EXPECT_EQ(MediaTime::make(1, 3) + MediaTime::make(1, 6), MediaTime::make(1, 2));
    auto sum = MediaTime::make(1, 600) + MediaTime::make(1, 1000000000);
    EXPECT_EQ(sum.timescale, int32Max);
    // Rounded once to the nearest step of the largest timescale.
    EXPECT_NEAR(sum.seconds(), 1.0 / 600 + 1e-9, 0.5 / int32Max);
    EXPECT_TRUE(sum.flags & MediaTime::hasBeenRounded);
    EXPECT_EQ(MediaTime::make(3, 10) - MediaTime::make(1, 10), MediaTime::make(1, 5));
    EXPECT_TRUE((MediaTime::positiveInfinityTime() + MediaTime::make(1, 1)).isPositiveInfinity());
    EXPECT_FALSE((MediaTime::positiveInfinityTime() + MediaTime::negativeInfinityTime()).isValid());
    EXPECT_FALSE((MediaTime::positiveInfinityTime() - MediaTime::positiveInfinityTime()).isValid());
    EXPECT_FALSE((MediaTime::invalidTime() + MediaTime::make(1, 1)).isValid());
    EXPECT_TRUE((MediaTime::make(int64Max, 1) + MediaTime::make(1, 1)).isPositiveInfinity());
}

TEST(MediaTime, ConvertsScaleWithRounding)
{
    EXPECT_EQ(MediaTime::make(1, 3).convertScale(600).value, 200);
    EXPECT_EQ(MediaTime::make(5, 1000).convertScale(600).value, 3);
    EXPECT_EQ(MediaTime::make(-5, 1000).convertScale(600).value, -3);
    EXPECT_EQ(MediaTime::make(5, 1000).convertScale(600, MediaTime::Rounding::towardZero).value, 3);
    EXPECT_EQ(MediaTime::make(4, 1000).convertScale(600, MediaTime::Rounding::towardZero).value, 2);
    EXPECT_TRUE(MediaTime::make(4, 1000).convertScale(600).flags & MediaTime::hasBeenRounded);
}

TEST(MediaTime, DescribesItselfAsLogLinesShowIt)
{
    EXPECT_EQ(MediaTime::make(1500000000, 1000000000).description(),
        "CMTime(value: 1500000000, timescale: 1000000000, flags: CMTimeFlags(rawValue: 1), epoch: 0)");
    EXPECT_EQ(MediaTime::invalidTime().description(), "CMTime(value: 0, timescale: 0, flags: CMTimeFlags(rawValue: 0), epoch: 0)");
}

TEST(MediaTime, HashesFieldsNotValue)
{
    platform::media::MediaTimeHash hash;
    EXPECT_EQ(hash(MediaTime::make(1, 2)), hash(MediaTime::make(1, 2)));
    EXPECT_NE(hash(MediaTime::make(1, 2)), hash(MediaTime {1, 2, MediaTime::valid, 1}));
}

TEST(MediaTimeRange, ContainsStartButNotEnd)
{
    auto range = MediaTimeRange {MediaTime::make(1, 1), MediaTime::make(2, 1)};
    EXPECT_TRUE(range.isValid());
    EXPECT_EQ(range.end(), MediaTime::make(3, 1));
    EXPECT_TRUE(range.containsTime(MediaTime::make(600, 600)));
    EXPECT_TRUE(range.containsTime(MediaTime::make(2999, 1000)));
    EXPECT_FALSE(range.containsTime(MediaTime::make(3, 1)));
    EXPECT_FALSE(range.containsTime(MediaTime::make(999, 1000)));
    EXPECT_FALSE((MediaTimeRange {MediaTime::make(0, 1), MediaTime::make(-1, 1)}).isValid());
    EXPECT_TRUE(MediaTimeRange::zero().isEmpty());

    auto other = MediaTimeRange::fromTo(MediaTime::make(2, 1), MediaTime::make(5, 1));
    EXPECT_EQ(range.intersection(other), MediaTimeRange::fromTo(MediaTime::make(2, 1), MediaTime::make(3, 1)));
    auto apart = MediaTimeRange {MediaTime::make(10, 1), MediaTime::make(1, 1)};
    EXPECT_TRUE(range.intersection(apart).isEmpty());
}

}}
