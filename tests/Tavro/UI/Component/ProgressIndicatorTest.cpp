#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"

#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <thread>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

class ProgressIndicatorTest : public support::WidgetTest { };

TEST_F(ProgressIndicatorTest, StartAndStopKeepTheFlagAndTheAnimationInStep)
{
    for (auto style : { ProgressIndicator::Style::bar, ProgressIndicator::Style::spinning }) {
        ProgressIndicator indicator;
        indicator.setIndicatorStyle(style);
        indicator.resize(style == ProgressIndicator::Style::bar ? QSize(160, 20) : QSize(32, 32));
        EXPECT_FALSE(indicator.isAnimating());
        indicator.startAnimation(nullptr);
        EXPECT_TRUE(indicator.isAnimating());
        EXPECT_TRUE(indicator.isAnimationRunning());
        // The same value again repeats the start, which keeps it running.
        indicator.setIsAnimating(true);
        EXPECT_TRUE(indicator.isAnimationRunning());
        support::writeScreenshot(indicator, style == ProgressIndicator::Style::bar ? "bar" : "spinning");
        indicator.stopAnimation(nullptr);
        EXPECT_FALSE(indicator.isAnimating());
        EXPECT_FALSE(indicator.isAnimationRunning());
    }
}

TEST_F(ProgressIndicatorTest, AStyleChangeWhileAnimatingMovesTheAnimation)
{
    ProgressIndicator indicator;
    indicator.startAnimation(nullptr);
    indicator.setIndicatorStyle(ProgressIndicator::Style::spinning);
    EXPECT_TRUE(indicator.isAnimationRunning());
    EXPECT_NE(indicator.maximum(), 0);
}

TEST_F(ProgressIndicatorTest, TheDeterminateRangeAndValueOutlastTheAnimation)
{
    ProgressIndicator indicator;
    EXPECT_EQ(indicator.minValue(), 0);
    EXPECT_EQ(indicator.maxValue(), 100);
    indicator.setMinValue(20);
    indicator.setMaxValue(120);
    indicator.setDoubleValue(70);
    EXPECT_EQ(indicator.value() - indicator.minimum(), (indicator.maximum() - indicator.minimum()) / 2);

    // Busy while animating, whatever value comes meanwhile; the bar is back at the
    // value afterwards.
    indicator.startAnimation(nullptr);
    indicator.setDoubleValue(45);
    EXPECT_TRUE(indicator.isAnimationRunning());
    EXPECT_EQ(indicator.maximum(), 0);
    indicator.stopAnimation(nullptr);
    EXPECT_FALSE(indicator.isAnimationRunning());
    EXPECT_EQ(indicator.minValue(), 20);
    EXPECT_EQ(indicator.maxValue(), 120);
    EXPECT_EQ(indicator.doubleValue(), 45);
    EXPECT_EQ(indicator.value() - indicator.minimum(), (indicator.maximum() - indicator.minimum()) / 4);

    // Values outside the range show as its ends.
    const struct {
        double value;
        int filledQuarters;
    } cases[] = { { -5, 0 }, { 20, 0 }, { 120, 4 }, { 500, 4 } };
    for (const auto& [value, filledQuarters] : cases) {
        indicator.setDoubleValue(value);
        EXPECT_EQ(indicator.doubleValue(), value);
        EXPECT_EQ(indicator.value() - indicator.minimum(), filledQuarters * (indicator.maximum() - indicator.minimum()) / 4) << value;
    }
    indicator.resize(160, 20);
    indicator.setDoubleValue(70);
    support::writeScreenshot(indicator, "determinate");
}

TEST(ProgressIndicatorDeathTest, StartingOffTheMainThreadStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            ProgressIndicator indicator;
            std::thread([&] { indicator.startAnimation(nullptr); }).join();
        },
        "Code at .*Component.ProgressIndicator.cpp:[0-9]+ must run on main thread!");
}

}}
}
