#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"

#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <thread>

namespace tavro::testing {
namespace {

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

}
}
