#include "Petrin/Foundation/TimerSchedule.hpp"

#include "Support/WidgetApplication.hpp"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using petrin::TimerSchedule;
using Timer = platform::foundation::Timer;

// The widget application, so that this binary's widget tests can share the process.
class TimerScheduleTest : public support::WidgetTest { };

TEST_F(TimerScheduleTest, ADelayOfZeroFiresOnceOnTheNextPass)
{
    int fired = 0;
    auto const timer = TimerSchedule::scheduleWithDelay(0, [&fired](Timer&) { ++fired; });
    EXPECT_EQ(fired, 0) << "never inside the call that schedules";
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return fired > 0; }, 60s));
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return fired > 1; }, 50ms));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid()) << "a one-shot timer ends after it fires";
}

TEST_F(TimerScheduleTest, AnIntervalRepeatsUntilInvalidated)
{
    int fired = 0;
    auto const timer = TimerSchedule::scheduleWithInterval(0.01, [&fired](Timer& timer) {
        if (++fired == 3)
            timer.invalidate();
    });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return fired == 3; }, 60s));
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return fired > 3; }, 60ms));
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerScheduleTest, ANonPositiveIntervalFiresOnceAndHandlersMayTakeNoArgument)
{
    std::vector<int> order;
    auto const second = TimerSchedule::schedule(0.02, -1, [&order] { order.push_back(2); });
    auto const first = TimerSchedule::schedule(0, 0, [&order] { order.push_back(1); });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return order.size() == 2; }, 60s));
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return order.size() > 2; }, 60ms));
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
}

TEST_F(TimerScheduleTest, InvalidatingBeforeTheFirstFireStopsIt)
{
    bool fired = false;
    auto const timer = TimerSchedule::scheduleWithDelay(0.01, [&fired] { fired = true; });
    timer->invalidate();
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return fired; }, 60ms));
}

TEST_F(TimerScheduleTest, KeepsFiringInsideANestedEventLoop)
{
    // Menus and modal dialogs run nested event loops; timers must not stall there.
    int fired = 0;
    QEventLoop nested;
    auto const timer = TimerSchedule::scheduleWithInterval(0.01, [&](Timer& timer) {
        if (++fired == 3) {
            timer.invalidate();
            nested.quit();
        }
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &nested, &QEventLoop::quit);
    bound.start(5000);
    nested.exec();
    EXPECT_EQ(fired, 3);
}

}}
