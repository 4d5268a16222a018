#include "Platform/Foundation/Timer.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform::foundation;
using namespace std::chrono_literals;

class TimerTest : public support::EventLoopTest { };

TEST_F(TimerTest, TimersFireOnTheMainLoopInDeadlineOrder)
{
    std::vector<int> order;
    bool allOnMain = true;
    auto record = [&](int value) {
        return [&, value](Timer&) {
            allOnMain = allOnMain && MainQueue::isMainThread();
            order.push_back(value);
        };
    };
    auto third = Timer::schedule(45ms, 0ns, record(3));
    auto first = Timer::schedule(5ms, 0ns, record(1));
    auto second = Timer::schedule(25ms, 0ns, record(2));
    ASSERT_TRUE(support::pumpUntil([&] { return order.size() == 3; }, 10s));
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(allOnMain);
}

TEST_F(TimerTest, ZeroIntervalFiresOnceAndInvalidates)
{
    int fired = 0;
    auto timer = Timer::schedule(1ms, 0ns, [&](Timer&) { ++fired; });
    EXPECT_TRUE(timer->isValid());
    ASSERT_TRUE(support::pumpUntil([&] { return fired == 1; }, 10s));
    EXPECT_FALSE(timer->isValid());
    // Another timer well after: the first one stays silent meanwhile.
    bool later = false;
    auto after = Timer::schedule(30ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 10s));
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, RepeatsAtItsIntervalUntilInvalidatedFromTheHandler)
{
    int fired = 0;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point firstAt;
    auto timer = Timer::schedule(20ms, 5ms, [&](Timer& timer) {
        if (++fired == 1)
            firstAt = std::chrono::steady_clock::now();
        if (fired == 4)
            timer.invalidate();
    });
    ASSERT_TRUE(support::pumpUntil([&] { return fired == 4; }, 10s));
    EXPECT_GE(firstAt - start, 20ms);
    EXPECT_FALSE(timer->isValid());
    bool later = false;
    auto after = Timer::schedule(40ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 10s));
    EXPECT_EQ(fired, 4);
}

TEST_F(TimerTest, InvalidatedBeforeFiringNeverFires)
{
    bool fired = false;
    auto timer = Timer::schedule(10ms, 0ns, [&](Timer&) { fired = true; });
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    bool later = false;
    auto after = Timer::schedule(40ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 10s));
    EXPECT_FALSE(fired);
}

TEST_F(TimerTest, InvalidateFromAnotherThreadStopsARepeatingTimer)
{
    std::atomic<int> fired = 0;
    auto timer = Timer::schedule(1ms, 2ms, [&](Timer&) { ++fired; });
    ASSERT_TRUE(support::pumpUntil([&] { return fired >= 2; }, 10s));
    std::thread([timer] { timer->invalidate(); }).join();
    support::EventLoop::processPending();
    int seen = fired;
    bool later = false;
    auto after = Timer::schedule(30ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 10s));
    EXPECT_EQ(fired, seen);
}

TEST_F(TimerTest, AScheduledTimerNeedsNoOwner)
{
    int fired = 0;
    Timer::schedule(1ms, 1ms, [&](Timer& timer) {
        if (++fired == 3)
            timer.invalidate();
    });
    EXPECT_TRUE(support::pumpUntil([&] { return fired == 3; }, 10s));
}
