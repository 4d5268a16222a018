#include "Sturdel/Once.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::Once;

TEST(OnceTest, RunsTheBlockOnlyOnce)
{
    Once once;
    int runs = 0;
    EXPECT_FALSE(once.isDone());
    EXPECT_TRUE(once.run([&] { ++runs; }));
    EXPECT_TRUE(once.isDone());
    EXPECT_FALSE(once.run([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST(OnceTest, RunsOnceUnderEightThreadContention)
{
    Once once;
    std::atomic<int> runs { 0 };
    std::atomic<int> ready { 0 };
    std::atomic<int> winners { 0 };
    std::atomic<bool> sawUnfinished { false };
    std::atomic<bool> finished { false };
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < 8)
                std::this_thread::yield();
            bool ran = once.run([&] {
                runs.fetch_add(1);
                std::this_thread::yield();
                finished = true;
            });
            if (ran)
                winners.fetch_add(1);
            // After any call returns, the block has finished.
            if (!finished)
                sawUnfinished = true;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(winners.load(), 1);
    EXPECT_FALSE(sawUnfinished);
}

TEST(OnceTest, ABlockThatThrowsStillLeavesItDone)
{
    Once once;
    EXPECT_THROW(once.run([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_TRUE(once.isDone());
    EXPECT_FALSE(once.run([] { }));
}

TEST(OnceTest, WritingFalseArmsItAgain)
{
    Once once;
    int runs = 0;
    once.run([&] { ++runs; });
    once.setDone(false);
    EXPECT_TRUE(once.run([&] { ++runs; }));
    EXPECT_EQ(runs, 2);
    once.setDone(true);
    EXPECT_FALSE(once.run([&] { ++runs; }));
    EXPECT_EQ(runs, 2);
}

TEST(OnceTest, ValueFormReturnsTheValueOnce)
{
    Once once;
    EXPECT_EQ(once.run([] { return 7; }), std::optional<int>(7));
    EXPECT_EQ(once.run([] { return 8; }), std::nullopt);
}

}}
