#include "Internal/Extension/Thread.hpp"

#include "Internal/Log/Logger.hpp"
#include "Support/EventLoop.hpp"

#include "Support/LogCollector.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace internal;
using namespace std::chrono_literals;


class MainlyTest : public support::EventLoopTest { };

TEST_F(MainlyTest, OnTheMainThreadRunsBeforeReturning)
{
    bool ran = false;
    mainly([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(MainlyTest, FromAnotherThreadRunsLaterOnTheMainThreadInOrder)
{
    std::vector<int> order; // main thread only
    bool allOnMain = true;
    auto mainId = std::this_thread::get_id();
    std::atomic<bool> returned = false;
    std::thread([&] {
        for (int index = 0; index < 3; ++index) {
            mainly([&, index] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainId;
                order.push_back(index);
            });
        }
        returned = true;
    }).join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(support::pumpUntil([&] { return order.size() == 3; }, 60s));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(allOnMain);
}

TEST(AssertMainThread, OnTheMainThreadDoesNothing)
{
    assertMainThread();
    assertMainThread("Anything.cpp", 1);
}

TEST(AssertMainThreadDeathTest, OffTheMainThreadStopsWithTheCallersPlace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { assertMainThread("Sources/View.cpp", 42); }).join(),
                 "Code at Sources/View\\.cpp:42 must run on main thread!");
    // By default the caller's own file and line.
    EXPECT_DEATH(std::thread([] { assertMainThread(); }).join(),
                 "Code at .*ThreadTest\\.cpp:[0-9]+ must run on main thread!");
}

TEST(ProcessorCount, AtLeastOneAndImpossibleCountsLogged)
{
    auto previous = Logger::defaultInstance();
    auto writer = support::LogCollector::make();
    Logger::setDefaultInstance(Logger::make(true, writer));
    EXPECT_EQ(processorCount(8), 8);
    EXPECT_TRUE(writer->lines().empty());
    EXPECT_EQ(processorCount(0), 1);
    EXPECT_EQ(processorCount(-3), 1);
    ASSERT_EQ(writer->lines().size(), 2u);
    EXPECT_TRUE(writer->lines()[0].ends_with(" [ERROR] Processor count returned invalid value: 0\n"));
    EXPECT_TRUE(writer->lines()[1].ends_with(" [ERROR] Processor count returned invalid value: -3\n"));
    EXPECT_GE(processorCount(), 1);
    Logger::setDefaultInstance(previous);
}

}}
