#include "Platform/Foundation/ThreadPool.hpp"

#include "Platform/Foundation/Semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace platform::foundation;
using namespace std::chrono_literals;

TEST(ThreadPool, RunsEveryPostedBlockOnItsWorkers)
{
    auto pool = ThreadPool::make(3);
    EXPECT_EQ(pool->threadCount(), 3u);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> count = 0;
    std::atomic<bool> allOnWorkers = true;
    Semaphore done;
    for (int index = 0; index < 300; ++index) {
        pool->post([&] {
            {
                std::lock_guard guard(mutex);
                threads.insert(std::this_thread::get_id());
            }
            if (!pool->isWorkerThread())
                allOnWorkers = false;
            if (++count == 300)
                done.signal();
        });
    }
    ASSERT_TRUE(done.wait(10s));
    EXPECT_TRUE(allOnWorkers);
    EXPECT_FALSE(pool->isWorkerThread());
    std::lock_guard guard(mutex);
    EXPECT_LE(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(ThreadPool, DestructionRunsWhatWasPosted)
{
    std::atomic<int> count = 0;
    {
        auto pool = ThreadPool::make(2);
        for (int index = 0; index < 100; ++index)
            pool->post([&] { ++count; });
    }
    EXPECT_EQ(count, 100);
}

TEST(ThreadPool, LastReferenceDroppedOnAWorkerDoesNotHang)
{
    auto pool = ThreadPool::make(2);
    Semaphore go;
    Semaphore done;
    auto raw = pool.get();
    raw->post([pool = std::move(pool), &go, &done]() mutable {
        go.wait(); // until post has returned on the main thread
        pool.reset();
        done.signal();
    });
    go.signal();
    EXPECT_TRUE(done.wait(10s));
}

TEST(ThreadPool, SharedPoolIsOneAndHasSeveralThreads)
{
    EXPECT_EQ(ThreadPool::shared(), ThreadPool::shared());
    EXPECT_GE(ThreadPool::shared()->threadCount(), 8u);
}
