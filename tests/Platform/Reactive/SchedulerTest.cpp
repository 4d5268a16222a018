#include "Platform/Reactive/Reactive.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform::reactive;
using namespace std::chrono_literals;
using platform::foundation::MainQueue;

class SchedulerTest : public support::EventLoopTest { };

TEST_F(SchedulerTest, UISchedulerRunsInlineOnTheMainThreadWhenNothingIsPending)
{
    auto scheduler = UIScheduler::make();
    bool ran = false;
    EXPECT_EQ(scheduler->schedule([&] { ran = true; }), nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(scheduler->pendingCount(), 0);
}

TEST_F(SchedulerTest, UISchedulerQueuesBehindAPendingActionEvenOnTheMainThread)
{
    auto scheduler = UIScheduler::make();
    std::vector<int> order;
    std::thread([&] { scheduler->schedule([&] { order.push_back(1); }); }).join();
    EXPECT_EQ(scheduler->pendingCount(), 1);
    scheduler->schedule([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return order.size() == 2; }, 60s));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    // Idle again: back to inline.
    scheduler->schedule([&] { order.push_back(3); });
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(SchedulerTest, UISchedulerFromABackgroundThreadRunsOnMain)
{
    auto scheduler = UIScheduler::make();
    std::atomic<bool> onMain { false }, ran { false };
    std::thread([&] { scheduler->schedule([&] { onMain = MainQueue::isMainThread(); ran = true; }); }).join();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ran.load(); }, 60s));
    EXPECT_TRUE(onMain);
}

TEST_F(SchedulerTest, MainQueueSchedulerNeverRunsInline)
{
    bool ran = false;
    QueueScheduler::main()->schedule([&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ran; }, 60s));
}

TEST_F(SchedulerTest, DisposedActionDoesNotRun)
{
    bool ran = false;
    auto disposable = QueueScheduler::main()->schedule([&] { ran = true; });
    disposable->dispose();
    bool after = false;
    QueueScheduler::main()->schedule([&] { after = true; });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return after; }, 60s));
    EXPECT_FALSE(ran);
}

TEST_F(SchedulerTest, SerialQueueSchedulerRunsInOrderOffTheCallingThread)
{
    auto scheduler = QueueScheduler::make("test.serial");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> onCaller { 0 };
    const auto caller = std::this_thread::get_id();
    for (int index = 0; index < 100; ++index)
        scheduler->schedule([&, index] {
            if (std::this_thread::get_id() == caller)
                ++onCaller;
            std::lock_guard guard(mutex);
            order.push_back(index);
        });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { std::lock_guard guard(mutex); return order.size() == 100; }, 60s));
    for (int index = 0; index < 100; ++index)
        EXPECT_EQ(order[index], index);
    EXPECT_EQ(onCaller, 0);
}

TEST_F(SchedulerTest, ObserveOnMovesDeliveryInOrder)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::mutex mutex;
    std::vector<int> seen;
    std::atomic<bool> completed { false };
    auto scheduler = QueueScheduler::make();
    signal.observeOn(scheduler).observe(Handlers<int, NoError> {
        .value = [&](int v) { std::lock_guard guard(mutex); seen.push_back(v); },
        .completed = [&] { completed = true; },
    });
    for (int index = 0; index < 50; ++index)
        input.send(index);
    input.sendCompleted();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return completed.load(); }, 60s));
    std::lock_guard guard(mutex);
    ASSERT_EQ(seen.size(), 50u);
    for (int index = 0; index < 50; ++index)
        EXPECT_EQ(seen[index], index);
}

TEST(TimedOperatorTest, ThrottleSendsAtOnceThenTheLatestPerInterval)
{
    auto scheduler = TestScheduler::make();
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> seen;
    bool completed = false;
    signal.throttle(100ms, scheduler).observe(Handlers<int, NoError> { .value = [&](int v) { seen.push_back(v); }, .completed = [&] { completed = true; } });
    input.send(1);
    scheduler->advance();
    EXPECT_EQ(seen, std::vector<int> { 1 });
    input.send(2);
    input.send(3);
    scheduler->advance(50ms);
    EXPECT_EQ(seen, std::vector<int> { 1 });
    scheduler->advance(50ms);
    EXPECT_EQ(seen, (std::vector<int> { 1, 3 }));
    scheduler->advance(500ms);
    input.send(4);
    input.send(5);
    input.sendCompleted();
    scheduler->run();
    EXPECT_EQ(seen, (std::vector<int> { 1, 3, 5 }));
    EXPECT_TRUE(completed);
}

TEST(TimedOperatorTest, DebounceSendsAfterQuiet)
{
    auto scheduler = TestScheduler::make();
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> seen;
    signal.debounce(100ms, scheduler).observeValues([&](int v) { seen.push_back(v); });
    input.send(1);
    scheduler->advance(60ms);
    input.send(2);
    scheduler->advance(60ms);
    EXPECT_TRUE(seen.empty());
    scheduler->advance(40ms);
    EXPECT_EQ(seen, std::vector<int> { 2 });
}

TEST(TimedOperatorTest, DelayShiftsValuesAndCompletion)
{
    auto scheduler = TestScheduler::make();
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> seen;
    bool completed = false;
    signal.delay(250ms, scheduler).observe(Handlers<int, NoError> { .value = [&](int v) { seen.push_back(v); }, .completed = [&] { completed = true; } });
    input.send(1);
    input.sendCompleted();
    scheduler->advance(249ms);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(completed);
    scheduler->advance(1ms);
    EXPECT_EQ(seen, std::vector<int> { 1 });
    EXPECT_TRUE(completed);
}
