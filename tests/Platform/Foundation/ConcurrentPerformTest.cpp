#include "Platform/Foundation/ConcurrentPerform.hpp"

#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform::foundation;

TEST(ConcurrentPerform, RunsEveryIterationOnceAndRethrowsAfterAllEnded)
{
    for (std::size_t iterations : {0u, 1u, 7u, 100u}) {
        std::vector<std::atomic<int>> runs(iterations);
        concurrentPerform(iterations, [&](std::size_t index) { ++runs[index]; });
        for (auto& count : runs)
            EXPECT_EQ(count.load(), 1) << iterations;
    }

    std::atomic<int> ended = 0;
    EXPECT_THROW(concurrentPerform(16,
                     [&](std::size_t index) {
                         ++ended;
                         if (index % 5 == 1)
                             throw std::runtime_error("broken");
                     }),
        std::runtime_error);
    EXPECT_EQ(ended.load(), 16);
}

// Called from every worker of the shared pool at once, with none left to help: the
// callers do the iterations themselves instead of waiting for one another.
TEST(ConcurrentPerform, FinishesWhenEveryWorkerIsBusyWithIt)
{
    auto pool = ThreadPool::shared();
    const std::size_t callers = pool->threadCount();
    std::atomic<std::size_t> started = 0;
    std::atomic<int> total = 0;
    Semaphore done;
    for (std::size_t caller = 0; caller < callers; ++caller) {
        pool->post([&] {
            ++started;
            // Every worker holds one caller before any starts its work.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (started.load() < callers && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            concurrentPerform(8, [&](std::size_t) { ++total; });
            done.signal();
        });
    }
    for (std::size_t caller = 0; caller < callers; ++caller)
        ASSERT_TRUE(done.wait(std::chrono::seconds(20)));
    EXPECT_EQ(total.load(), int(callers) * 8);
}
