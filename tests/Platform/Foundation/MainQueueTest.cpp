#include "Platform/Foundation/MainQueue.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform::foundation;
using namespace std::chrono_literals;

class MainQueueTest : public support::EventLoopTest { };

TEST_F(MainQueueTest, BlocksFromOtherThreadsRunOnTheMainThreadInOrder)
{
    EXPECT_TRUE(MainQueue::isMainThread());
    std::vector<int> order; // touched on the main thread only
    std::atomic<bool> offMain = false;
    std::thread poster([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        for (int index = 0; index < 100; ++index) {
            MainQueue::async([&, index] {
                if (!MainQueue::isMainThread())
                    offMain = true;
                order.push_back(index);
            });
        }
    });
    poster.join();
    ASSERT_TRUE(support::pumpUntil([&] { return order.size() == 100; }, 60s));
    EXPECT_FALSE(offMain);
    for (int index = 0; index < 100; ++index)
        EXPECT_EQ(order[index], index);
}

TEST_F(MainQueueTest, AsyncFromTheMainThreadRunsLater)
{
    bool ran = false;
    MainQueue::async([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(support::pumpUntil([&] { return ran; }, 60s));
}

TEST_F(MainQueueTest, AsyncAfterWaitsItsDelay)
{
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ranAt;
    bool ran = false;
    MainQueue::asyncAfter(30ms, [&] {
        ran = true;
        ranAt = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(support::pumpUntil([&] { return ran; }, 60s));
    EXPECT_GE(ranAt - start, 30ms);
}

TEST_F(MainQueueTest, SerialQueueWorkCanHopBackToMain)
{
    auto queue = SerialQueue::make("hop");
    bool ranOnMain = false;
    bool done = false;
    queue->async([&] {
        MainQueue::async([&] {
            ranOnMain = MainQueue::isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(support::pumpUntil([&] { return done; }, 60s));
    EXPECT_TRUE(ranOnMain);
}
