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
    using Clock = std::chrono::steady_clock;
    struct Fired {
        int index;
        Clock::time_point at;
    };
    std::vector<Fired> fired;
    // Each deadline lies between the call's start and its end, plus the delay.
    std::vector<Clock::time_point> earliest(5);
    std::vector<Clock::time_point> latest(5);
    bool allOnMain = true;
    std::vector<std::shared_ptr<Timer>> timers;
    // Scheduled out of order; the deadline counts from each schedule call.
    for (int index : { 4, 0, 2, 1, 3 }) {
        auto delay = std::chrono::milliseconds(5 + 20 * index);
        earliest[index] = Clock::now() + delay;
        timers.push_back(Timer::schedule(delay, 0ns, [&, index](Timer&) {
            allOnMain = allOnMain && MainQueue::isMainThread();
            fired.push_back(Fired { index, Clock::now() });
        }));
        latest[index] = Clock::now() + delay;
    }
    ASSERT_TRUE(support::pumpUntil([&] { return fired.size() == 5; }, 60s));
    EXPECT_TRUE(allOnMain);
    for (std::size_t position = 0; position < fired.size(); ++position) {
        EXPECT_GE(fired[position].at, earliest[fired[position].index]) << fired[position].index;
        if (position > 0) {
            EXPECT_LE(earliest[fired[position - 1].index], latest[fired[position].index]) << fired[position].index;
        }
    }
}

TEST_F(TimerTest, ZeroIntervalFiresOnceAndInvalidates)
{
    int fired = 0;
    auto timer = Timer::schedule(1ms, 0ns, [&](Timer&) { ++fired; });
    EXPECT_TRUE(timer->isValid());
    ASSERT_TRUE(support::pumpUntil([&] { return fired == 1; }, 60s));
    EXPECT_FALSE(timer->isValid());
    // Another timer well after: the first one stays silent meanwhile.
    bool later = false;
    auto after = Timer::schedule(30ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 60s));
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
    ASSERT_TRUE(support::pumpUntil([&] { return fired == 4; }, 60s));
    EXPECT_GE(firstAt - start, 20ms);
    EXPECT_FALSE(timer->isValid());
    bool later = false;
    auto after = Timer::schedule(40ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 60s));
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
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 60s));
    EXPECT_FALSE(fired);
}

TEST_F(TimerTest, InvalidateFromAnotherThreadStopsARepeatingTimer)
{
    std::atomic<int> fired = 0;
    auto timer = Timer::schedule(1ms, 2ms, [&](Timer&) { ++fired; });
    ASSERT_TRUE(support::pumpUntil([&] { return fired >= 2; }, 60s));
    std::thread([timer] { timer->invalidate(); }).join();
    support::EventLoop::processPending();
    int seen = fired;
    bool later = false;
    auto after = Timer::schedule(30ms, 0ns, [&](Timer&) { later = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return later; }, 60s));
    EXPECT_EQ(fired, seen);
}

TEST_F(TimerTest, AScheduledTimerNeedsNoOwner)
{
    int fired = 0;
    Timer::schedule(1ms, 1ms, [&](Timer& timer) {
        if (++fired == 3)
            timer.invalidate();
    });
    EXPECT_TRUE(support::pumpUntil([&] { return fired == 3; }, 60s));
}

TEST_F(TimerTest, AOneShotTimerInvalidatedFromAnotherThreadWhileFiringIsStillReleased)
{
    std::weak_ptr<Timer> weak;
    bool fired = false;
    {
        auto timer = Timer::schedule(1ms, 0ns, [&](Timer& timer) {
            fired = true;
            // As a document released on a worker disposes of its debounce timer.
            std::thread([&timer] { timer.invalidate(); }).join();
        });
        weak = timer;
    }
    ASSERT_TRUE(support::pumpUntil([&] { return fired; }, 60s));
    // Its QTimer goes, and with it the last hold on the timer.
    EXPECT_TRUE(support::pumpUntil([&] { return weak.expired(); }, 60s));
}
