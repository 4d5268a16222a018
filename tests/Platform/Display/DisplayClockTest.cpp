#include "Platform/Display/DisplayClock.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::display;
using platform::graphics::Rect;

class DisplayClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = FakeScreenSource::make({{"a", Rect::make(0, 0, 100, 100), 1.0, 0.0, true},
            {"b", Rect::make(100, 0, 100, 100), 1.0, 75.0, false}});
        ScreenSource::setCurrent(source);
    }
    void TearDown() override { ScreenSource::setCurrent(nullptr); }
    std::shared_ptr<FakeScreenSource> source;
};

TEST_F(DisplayClockTest, RatesComeFromTheScreenOrFallBack)
{
    platform::media::CVReturn status = 0;
    auto a = DisplayClock::make(screenIdForName("a"), status);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->nominalRate(), 60) << "a mode without a rate";
    auto all = DisplayClock::make(std::nullopt, status);
    EXPECT_EQ(all->nominalRate(), 75) << "the fastest screen";
    EXPECT_FALSE(DisplayClock::make(12345, status));
    EXPECT_EQ(status, kCVReturnInvalidDisplay);
}

TEST_F(DisplayClockTest, TicksIncreaseAndStopFromInsideATickReturns)
{
    platform::media::CVReturn status = 0;
    auto clock = DisplayClock::make(screenIdForName("b"), status);
    std::mutex mutex;
    std::vector<DisplayTimeStamp> stamps;
    clock->setOutputHandler([&](const DisplayTimeStamp& stamp) {
        std::lock_guard guard(mutex);
        stamps.push_back(stamp);
        if (stamps.size() == 10)
            clock->stop();
    });
    EXPECT_EQ(clock->start(), 0);
    EXPECT_TRUE(clock->isRunning());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return !clock->isRunning(); }, std::chrono::seconds(60)));
    std::lock_guard guard(mutex);
    ASSERT_EQ(stamps.size(), 10u);
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_LT(stamps[i - 1].hostTime, stamps[i].hostTime);
        EXPECT_EQ(stamps[i].tick, stamps[i - 1].tick + 1);
    }
    EXPECT_EQ(stamps.front().videoRefreshPeriod, std::int64_t(1e9 / 75));
}

}}
