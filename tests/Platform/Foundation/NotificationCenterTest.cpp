#include "Platform/Foundation/NotificationCenter.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform::foundation;
using namespace std::chrono_literals;

TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThread)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    std::string seenName;
    int seenValue = 0;
    center.addObserver("Changed", {}, nullptr, [&](const Notification& notification) {
        deliveredOn = std::this_thread::get_id();
        seenName = notification.name;
        seenValue = std::any_cast<int>(notification.userInfo.at("value"));
    });
    std::thread poster([&] {
        center.post("Changed", nullptr, { { "value", 7 } });
        // Delivered before post returned.
        EXPECT_EQ(seenValue, 7);
        EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    });
    poster.join();
    EXPECT_EQ(seenName, "Changed");
}

TEST(NotificationCenter, FiltersByNameAndSender)
{
    NotificationCenter center;
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    std::vector<std::string> seen;
    center.addObserver("A", {}, nullptr, [&](const Notification& n) { seen.push_back("A any:" + n.name); });
    center.addObserver("A", sender, nullptr, [&](const Notification& n) { seen.push_back("A sender:" + n.name); });
    center.addObserver("", sender, nullptr, [&](const Notification& n) { seen.push_back("all sender:" + n.name); });
    center.addObserver("", {}, nullptr, [&](const Notification& n) { seen.push_back("all:" + n.name); });

    struct Case {
        std::string name;
        std::shared_ptr<void> object;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases {
        { "A", sender, { "A any:A", "A sender:A", "all sender:A", "all:A" } },
        { "A", other, { "A any:A", "all:A" } },
        { "A", nullptr, { "A any:A", "all:A" } },
        { "B", sender, { "all sender:B", "all:B" } },
        { "B", nullptr, { "all:B" } },
    };
    for (const auto& test : cases) {
        seen.clear();
        center.post(test.name, test.object);
        EXPECT_EQ(seen, test.expected) << test.name;
    }
}

TEST(NotificationCenter, ReleasedSendersObserversStopReceiving)
{
    NotificationCenter center;
    auto sender = std::make_shared<int>(1);
    int received = 0;
    center.addObserver("Ping", sender, nullptr, [&](const Notification&) { ++received; });
    center.post("Ping", sender);
    EXPECT_EQ(received, 1);
    sender.reset();
    // A new object, possibly at the same address, is not the released sender.
    for (int index = 0; index < 10; ++index) {
        auto newcomer = std::make_shared<int>(1);
        center.post("Ping", newcomer);
    }
    center.post("Ping");
    EXPECT_EQ(received, 1);
}

TEST(NotificationCenter, RemovalByTokenDuringDeliveryIsSafe)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    NotificationCenter::Token second;
    NotificationCenter::Token self;
    center.addObserver("N", {}, nullptr, [&](const Notification&) {
        seen.push_back("first");
        center.removeObserver(second); // not yet called in this delivery: must not be
    });
    second = center.addObserver("N", {}, nullptr, [&](const Notification&) { seen.push_back("second"); });
    self = center.addObserver("N", {}, nullptr, [&](const Notification&) {
        seen.push_back("self");
        center.removeObserver(self); // removes itself while running
    });
    center.post("N");
    EXPECT_EQ(seen, (std::vector<std::string> { "first", "self" }));
    seen.clear();
    center.post("N");
    EXPECT_EQ(seen, (std::vector<std::string> { "first" }));
}

TEST(NotificationCenter, ObserversMayPostAndAddDuringDelivery)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    center.addObserver("Outer", {}, nullptr, [&](const Notification&) {
        seen.push_back("outer");
        center.addObserver("Outer", {}, nullptr, [&](const Notification&) { seen.push_back("added"); });
        center.post("Inner");
    });
    center.addObserver("Inner", {}, nullptr, [&](const Notification&) { seen.push_back("inner"); });
    center.post("Outer");
    EXPECT_EQ(seen, (std::vector<std::string> { "outer", "inner" }));
}

TEST(NotificationCenter, QueuedObserversReceiveOnTheirQueue)
{
    NotificationCenter center;
    auto queue = SerialQueue::make("observer");
    Semaphore done;
    std::atomic<bool> onQueue = false;
    auto token = center.addObserver("Q", {}, queue, [&](const Notification& n) {
        onQueue = queue->isCurrent() && n.name == "Q";
        done.signal();
    });
    center.post("Q");
    ASSERT_TRUE(done.wait(10s));
    EXPECT_TRUE(onQueue);

    // Removed before the queue gets to it: not called.
    std::atomic<int> calls = 0;
    Semaphore hold;
    auto counting = center.addObserver("R", {}, queue, [&](const Notification&) { ++calls; });
    queue->async([&] { hold.wait(); });
    center.post("R");
    center.removeObserver(counting);
    hold.signal();
    queue->sync([] { });
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, ConcurrentPostsAndRemovals)
{
    NotificationCenter center;
    std::atomic<int> received = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int index = 0; index < 500; ++index) {
                auto token = center.addObserver("C", {}, nullptr, [&](const Notification&) { ++received; });
                center.post("C");
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_GE(received, 4 * 500);
    received = 0;
    center.post("C");
    EXPECT_EQ(received, 0);
}

TEST(NotificationCenter, DefaultCenterIsOne)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
