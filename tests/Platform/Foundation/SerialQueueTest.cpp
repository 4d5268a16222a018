#include "Platform/Foundation/SerialQueue.hpp"

#include "Platform/Foundation/Semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;
using namespace std::chrono_literals;

std::size_t processThreadCount()
{
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (auto entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

TEST(SerialQueue, RunsBlocksOneAtATimeInOrderOnPooledThreads)
{
    auto pool = ThreadPool::make(4);
    auto queue = SerialQueue::make("order", pool);
    EXPECT_EQ(queue->label(), "order");
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<bool> offPool = false;
    Semaphore done;
    constexpr int count = 2000;
    for (int index = 0; index < count; ++index) {
        queue->async([&, index] {
            if (++running > 1)
                overlapped = true;
            if (!pool->isWorkerThread() || !queue->isCurrent())
                offPool = true;
            order.push_back(index); // unguarded on purpose: the strand is the guard
            --running;
            if (index == count - 1)
                done.signal();
        });
    }
    ASSERT_TRUE(done.wait(20s));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offPool);
    ASSERT_EQ(order.size(), std::size_t(count));
    for (int index = 0; index < count; ++index)
        ASSERT_EQ(order[index], index);
}

TEST(SerialQueue, AThousandQueuesShareThePoolThreads)
{
    auto pool = ThreadPool::shared();
    auto before = processThreadCount();
    std::vector<std::shared_ptr<SerialQueue>> queues;
    std::atomic<int> count = 0;
    Semaphore done;
    for (int index = 0; index < 1000; ++index)
        queues.push_back(SerialQueue::make("queue " + std::to_string(index)));
    for (auto& queue : queues) {
        for (int block = 0; block < 5; ++block) {
            queue->async([&] {
                if (++count == 5000)
                    done.signal();
            });
        }
    }
    ASSERT_TRUE(done.wait(20s));
    // The shared pool and the delay thread may start now, nothing per queue.
    EXPECT_LE(processThreadCount(), before + pool->threadCount() + 1);
    EXPECT_LT(processThreadCount(), 100u);
}

TEST(SerialQueue, SyncRunsOnTheCallerAfterEarlierBlocks)
{
    auto queue = SerialQueue::make("sync");
    std::vector<int> order;
    Semaphore release;
    queue->async([&] {
        release.wait();
        order.push_back(1);
    });
    queue->async([&] { order.push_back(2); });
    std::thread releaser([&] { release.signal(); });
    auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    bool wasCurrent = false;
    queue->sync([&] {
        ranOn = std::this_thread::get_id();
        wasCurrent = queue->isCurrent() && SerialQueue::current() == queue;
        order.push_back(3);
    });
    releaser.join();
    EXPECT_EQ(ranOn, caller);
    EXPECT_TRUE(wasCurrent);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_EQ(SerialQueue::current(), nullptr);

    // Blocks after the sync still run.
    std::atomic<bool> later = false;
    queue->async([&] { later = true; });
    queue->sync([] { });
    EXPECT_TRUE(later);
}

TEST(SerialQueue, ManyThreadsSyncAndAsyncWithoutLosingOrderOrBlocks)
{
    auto queue = SerialQueue::make("mixed", ThreadPool::make(2));
    int counter = 0; // guarded by the queue
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int index = 0; index < 200; ++index) {
                if (index % 3 == 0)
                    queue->sync([&] { ++counter; });
                else
                    queue->async([&] { ++counter; });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    int result = 0;
    queue->sync([&] { result = counter; });
    EXPECT_EQ(result, 8 * 200);
}

TEST(SerialQueue, NestedSyncKeepsTheOuterQueueCurrent)
{
    auto outer = SerialQueue::make("outer");
    auto inner = SerialQueue::make("inner");
    bool outerCurrent = false;
    bool innerCurrent = false;
    std::shared_ptr<SerialQueue> innermost;
    outer->sync([&] {
        inner->sync([&] {
            outerCurrent = outer->isCurrent();
            innerCurrent = inner->isCurrent();
            innermost = SerialQueue::current();
        });
    });
    EXPECT_TRUE(outerCurrent);
    EXPECT_TRUE(innerCurrent);
    EXPECT_EQ(innermost, inner);
}

TEST(SerialQueueDeathTest, SyncFromItsOwnQueueIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({
        auto queue = SerialQueue::make("self");
        queue->sync([&] { queue->sync([] { }); });
    }, "SerialQueue.sync was called from its own queue \"self\".");
}

TEST(SerialQueue, AsyncAfterWaitsAndKeepsTheQueueAlive)
{
    std::atomic<bool> ran = false;
    Semaphore done;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ranAt;
    {
        auto queue = SerialQueue::make("later");
        queue->asyncAfter(30ms, [&] {
            ranAt = std::chrono::steady_clock::now();
            ran = true;
            done.signal();
        });
    }
    ASSERT_TRUE(done.wait(10s));
    EXPECT_GE(ranAt - start, 30ms);
}

TEST(SerialQueue, DelayedBlocksRunInDeadlineOrder)
{
    using Clock = std::chrono::steady_clock;
    auto queue = SerialQueue::make("deadlines");
    // Each deadline lies between the call's start and its end, plus the delay.
    std::vector<Clock::time_point> earliest(5);
    std::vector<Clock::time_point> latest(5);
    std::vector<int> order; // guarded by the queue
    Semaphore done;
    // Submitted out of order; each deadline counts from its own call.
    for (int index : { 4, 0, 2, 1, 3 }) {
        auto delay = std::chrono::milliseconds(5 + 20 * index);
        earliest[index] = Clock::now() + delay;
        queue->asyncAfter(delay, [&, index] {
            EXPECT_GE(Clock::now(), earliest[index]);
            order.push_back(index);
            if (order.size() == 5)
                done.signal();
        });
        latest[index] = Clock::now() + delay;
    }
    ASSERT_TRUE(done.wait(10s));
    queue->sync([] { });
    ASSERT_EQ(order.size(), 5u);
    for (std::size_t position = 1; position < order.size(); ++position)
        EXPECT_LE(earliest[order[position - 1]], latest[order[position]]);
}

}}
