#include "Bindle/Bindle.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;
using namespace std::chrono_literals;
using bindle::ObservationMode;
using platform::foundation::MainQueue;
using platform::foundation::SerialQueue;

struct Owner : bindle::LifetimeOwner {
    std::vector<std::string> calls;
};

class ObserveTest : public support::EventLoopTest { };

TEST_F(ObserveTest, NoModeDeliversSynchronouslyOnTheSendingThread)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::thread::id deliveredOn;
    std::vector<int> values;
    bindle::observe(signal, std::nullopt, [&](int value) { values.push_back(value); deliveredOn = std::this_thread::get_id(); });
    std::thread([input = input] { input.send(1); }).join();
    EXPECT_EQ(values, std::vector<int> { 1 });
    EXPECT_NE(deliveredOn, std::this_thread::get_id());
}

TEST_F(ObserveTest, UIRunsInlineOnMainWhenIdleAndQueuesBehindAPendingEvent)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> values;
    std::atomic<bool> allOnMain { true };
    bindle::observe(signal, ObservationMode::ui, [&](int value) {
        allOnMain = allOnMain && MainQueue::isMainThread();
        values.push_back(value);
    });
    input.send(1);
    EXPECT_EQ(values, std::vector<int> { 1 }); // inline: nothing of this subscription pending

    std::thread([input = input] { input.send(2); }).join(); // queued on main
    input.send(3); // sent on main, but behind 2
    EXPECT_EQ(values, std::vector<int> { 1 });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return values.size() == 3; }, 60s));
    EXPECT_EQ(values, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(allOnMain);
}

TEST_F(ObserveTest, UISubscriptionsDoNotDelayEachOther)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    auto [other, otherInput] = Signal<int, NoError>::pipe();
    int first = 0, second = 0;
    bindle::observe(signal, ObservationMode::ui, [&](int) { ++first; });
    bindle::observe(other, ObservationMode::ui, [&](int) { ++second; });
    std::thread([input = input] { input.send(1); }).join();
    otherInput.send(1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return first == 1; }, 60s));
}

TEST_F(ObserveTest, MainNeverRunsInline)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> values;
    bindle::observe(signal, ObservationMode::main, [&](int value) { values.push_back(value); });
    input.send(1);
    EXPECT_TRUE(values.empty());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return values.size() == 1; }, 60s));
}

TEST_F(ObserveTest, AsynchronousUINeverRunsInsideTheSendAndEndsOnMain)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::atomic<int> count { 0 };
    std::atomic<bool> onMain { true };
    bool sending = false;
    std::atomic<bool> insideSend { false };
    bindle::observe(signal, ObservationMode::asynchronousUI, [&](int) {
        if (sending)
            insideSend = true;
        onMain = onMain && MainQueue::isMainThread();
        ++count;
    });
    for (int index = 0; index < 5; ++index) {
        sending = true;
        input.send(index);
        sending = false;
    }
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return count == 5; }, 60s));
    EXPECT_FALSE(insideSend);
    EXPECT_TRUE(onMain);
}

TEST_F(ObserveTest, TwoAsynchronousSubscriptionsDeliverOnDifferentSerialQueuesInOrder)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    struct Seen {
        std::mutex mutex;
        std::vector<int> values;
        std::vector<std::shared_ptr<SerialQueue>> queues;
    };
    Seen first, second;
    auto record = [](Seen& seen) {
        return [&seen](int value) {
            std::lock_guard guard(seen.mutex);
            seen.values.push_back(value);
            seen.queues.push_back(SerialQueue::current());
        };
    };
    bindle::observe(signal, ObservationMode::asynchronous, record(first));
    bindle::observe(signal, ObservationMode::asynchronous, record(second));
    for (int index = 0; index < 100; ++index)
        input.send(index);
    auto done = [](Seen& seen) { std::lock_guard guard(seen.mutex); return seen.values.size() == 100; };
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return done(first) && done(second); }, 60s));
    for (Seen* seen : { &first, &second }) {
        for (int index = 0; index < 100; ++index)
            EXPECT_EQ(seen->values[index], index);
        ASSERT_TRUE(seen->queues.front());
        for (const auto& queue : seen->queues)
            EXPECT_EQ(queue, seen->queues.front());
    }
    EXPECT_NE(first.queues.front(), second.queues.front());
}

TEST_F(ObserveTest, OwnerBoundWithAnAbsentOwnerSubscribesNothing)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::shared_ptr<Owner> absent;
    EXPECT_EQ(bindle::observe(signal, std::nullopt, absent, [](Owner&, int) { }), nullptr);
    EXPECT_EQ(signal.observerCount(), 0u);

    bool started = false;
    SignalProducer<int, NoError> producer([&](const Observer<int, NoError>&, const LifetimePtr&) { started = true; });
    EXPECT_EQ(bindle::start(producer, std::nullopt, absent, [](Owner&, int) { }), nullptr);
    EXPECT_FALSE(started);
}

TEST_F(ObserveTest, DestroyingTheOwnerEndsTheSubscription)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    auto owner = std::make_shared<Owner>();
    std::vector<int> values;
    auto disposable = bindle::observe(signal, std::nullopt, owner, [&](Owner& self, int value) {
        self.calls.push_back("value");
        values.push_back(value);
    });
    ASSERT_TRUE(disposable);
    input.send(1);
    owner.reset();
    EXPECT_EQ(signal.observerCount(), 0u);
    input.send(2);
    EXPECT_EQ(values, std::vector<int> { 1 });
}

TEST_F(ObserveTest, UnitAndPairValuesPassTheOwnerFirst)
{
    auto owner = std::make_shared<Owner>();
    auto units = Signal<Unit, NoError>::pipe();
    auto pairs = Signal<std::pair<int, std::string>, NoError>::pipe();
    bindle::observe(units.output, std::nullopt, owner, [](Owner& self) { self.calls.push_back("unit"); });
    bindle::observe(pairs.output, std::nullopt, owner, [](Owner& self, const int& number, const std::string& text) {
        self.calls.push_back("pair " + std::to_string(number) + " " + text);
    });
    units.input.send(Unit {});
    pairs.input.send({ 4, "four" });
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "unit", "pair 4 four" }));

    auto producerOwner = std::make_shared<Owner>();
    bindle::start(SignalProducer<Unit, NoError>::value(Unit {}), std::nullopt, producerOwner, [](Owner& self) { self.calls.push_back("unit"); });
    bindle::start(SignalProducer<std::pair<int, int>, NoError>::value({ 1, 2 }), std::nullopt, producerOwner,
        [](Owner& self, const int& a, const int& b) { self.calls.push_back(std::to_string(a + b)); });
    EXPECT_EQ(producerOwner->calls, (std::vector<std::string> { "unit", "3" }));
}

TEST_F(ObserveTest, OwnerBoundLabelledClosuresGetTheOwner)
{
    auto owner = std::make_shared<Owner>();
    auto [signal, input] = Signal<int, std::string>::pipe();
    bindle::observe(signal, std::nullopt, owner, bindle::OwnerHandlers<Owner, int, std::string> {
        .value = [](Owner& self, const int&) { self.calls.push_back("value"); },
        .failed = [](Owner& self, const std::string& error) { self.calls.push_back("failed " + error); },
    });
    input.send(1);
    input.sendFailed("boom");
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "value", "failed boom" }));
}

TEST_F(ObserveTest, StartDisposalInterruptsTheProducer)
{
    auto property = MutableProperty<int>::make(3);
    std::vector<std::string> events;
    auto disposable = bindle::start(property->producer(), std::nullopt, Handlers<int, NoError> {
        .value = [&](int value) { events.push_back(std::to_string(value)); },
        .interrupted = [&] { events.push_back("interrupted"); },
    });
    property->setValue(4);
    disposable->dispose();
    property->setValue(5);
    EXPECT_EQ(events, (std::vector<std::string> { "3", "4", "interrupted" }));
}

TEST_F(ObserveTest, OwnerBoundEventsHandedToAQueueAfterTheOwnersEndAreDropped)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    auto owner = std::make_shared<Owner>();
    std::atomic<int> calls { 0 };
    bindle::observe(signal, ObservationMode::main, owner, [&](Owner&, int) { ++calls; });
    input.send(1);
    owner.reset();
    bool flushed = false;
    MainQueue::async([&] { flushed = true; });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return flushed; }, 60s));
    EXPECT_EQ(calls, 0);
}

std::size_t threadCount()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

TEST_F(ObserveTest, AThousandAsynchronousSubscriptionsShareThePoolsThreads)
{
    const auto before = threadCount();
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::atomic<int> delivered { 0 };
    std::vector<DisposablePtr> subscriptions;
    for (int index = 0; index < 1000; ++index)
        subscriptions.push_back(bindle::observe(signal, ObservationMode::asynchronous, [&](int) { ++delivered; }));
    input.send(1);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return delivered.load() == 1000; }, 60s));
    EXPECT_LT(threadCount(), before + 100);
}

}}
