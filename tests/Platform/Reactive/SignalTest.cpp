#include "Platform/Reactive/Reactive.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;

// Records every event of an observer as text, in order.
struct Recorder {
    std::vector<std::string> events;

    template<typename Value, typename Error>
    Observer<Value, Error> observer()
    {
        return Observer<Value, Error>(Handlers<Value, Error> {
            .value = [this](const Value& value) { events.push_back("value " + std::to_string(value)); },
            .failed = [this](const Error& error) { events.push_back("failed " + std::to_string(error)); },
            .completed = [this] { events.push_back("completed"); },
            .interrupted = [this] { events.push_back("interrupted"); },
        });
    }
};

using Events = std::vector<std::string>;

TEST(SignalTest, TerminalEventsEndDelivery)
{
    struct Case {
        const char* name;
        std::function<void(const Observer<int, int>&)> send;
        Events expected;
    };
    const std::vector<Case> cases = {
        { "completed", [](const Observer<int, int>& input) { input.send(1); input.sendCompleted(); input.send(2); input.sendFailed(3); input.sendInterrupted(); },
            { "value 1", "completed" } },
        { "failed", [](const Observer<int, int>& input) { input.send(1); input.sendFailed(7); input.send(2); input.sendCompleted(); },
            { "value 1", "failed 7" } },
        { "interrupted", [](const Observer<int, int>& input) { input.sendInterrupted(); input.send(2); input.sendCompleted(); },
            { "interrupted" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto [signal, input] = Signal<int, int>::pipe();
        Recorder recorder;
        ASSERT_TRUE(signal.observe(recorder.observer<int, int>()));
        testCase.send(input);
        EXPECT_EQ(recorder.events, testCase.expected);
        EXPECT_TRUE(signal.hasTerminated());
    }
}

TEST(SignalTest, LateObserverIsInterruptedAtOnceAndGetsNoDisposable)
{
    for (int terminal = 0; terminal < 3; ++terminal) {
        auto [signal, input] = Signal<int, int>::pipe();
        if (terminal == 0)
            input.sendCompleted();
        else if (terminal == 1)
            input.sendFailed(1);
        else
            input.sendInterrupted();
        Recorder recorder;
        EXPECT_EQ(signal.observe(recorder.observer<int, int>()), nullptr);
        EXPECT_EQ(recorder.events, Events { "interrupted" });
    }
}

TEST(SignalTest, ReleasingTheInputInterruptsTheSignal)
{
    Recorder recorder;
    Signal<int, int> signal = [&] {
        auto pipe = Signal<int, int>::pipe();
        pipe.output.observe(recorder.observer<int, int>());
        pipe.input.send(1);
        return pipe.output;
    }();
    EXPECT_EQ(recorder.events, (Events { "value 1", "interrupted" }));
}

TEST(SignalTest, DisposingAnObservationStopsDeliveryToItOnly)
{
    auto [signal, input] = Signal<int, int>::pipe();
    Recorder first, second;
    auto disposable = signal.observe(first.observer<int, int>());
    signal.observe(second.observer<int, int>());
    input.send(1);
    disposable->dispose();
    EXPECT_TRUE(disposable->isDisposed());
    input.send(2);
    input.sendCompleted();
    EXPECT_EQ(first.events, Events { "value 1" });
    EXPECT_EQ(second.events, (Events { "value 1", "value 2", "completed" }));
}

TEST(SignalTest, ObserverAddedDuringASendSeesOnlyLaterEvents)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> late;
    std::vector<DisposablePtr> keep;
    signal.observeValues([&, signal = signal](int value) {
        if (value == 1)
            keep.push_back(signal.observeValues([&](int lateValue) { late.push_back(lateValue); }));
    });
    input.send(1);
    input.send(2);
    EXPECT_EQ(late, std::vector<int> { 2 });
}

TEST(SignalTest, ObserverRemovedDuringASendGetsNothingMore)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> removed;
    DisposablePtr removedDisposable;
    signal.observeValues([&](int) {
        if (removedDisposable)
            removedDisposable->dispose();
    });
    removedDisposable = signal.observeValues([&](int value) { removed.push_back(value); });
    input.send(1);
    input.send(2);
    EXPECT_TRUE(removed.empty());
}

TEST(SignalTest, SendFromInsideADeliveryIsQueuedBehindIt)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<std::string> order;
    signal.observeValues([&, input = input](int value) {
        order.push_back("a" + std::to_string(value));
        if (value == 1)
            input.send(2);
    });
    signal.observeValues([&](int value) { order.push_back("b" + std::to_string(value)); });
    input.send(1);
    EXPECT_EQ(order, (std::vector<std::string> { "a1", "b1", "a2", "b2" }));
    input.sendCompleted(); // the observer holds the input: ending the signal lets both go
}

TEST(SignalTest, ActionsAfterADeliveryRunInOrderAndLetGoOfWhatTheyHeldBeforeTheNext)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<std::string> order;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watched = held;
    signal.observeValues([&](int) {
        afterDeliveries([&order, held = std::move(held)] { order.push_back("first holds " + std::to_string(*held)); });
        afterDeliveries([&] { order.push_back(watched.expired() ? "second: let go" : "second: still held"); });
        order.push_back("delivered");
    });
    input.send(1);
    EXPECT_EQ(order, (std::vector<std::string> { "delivered", "first holds 7", "second: let go" }));
}

TEST(SignalTest, ConcurrentSendsAreSerialised)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
    int count = 0;
    signal.observeValues([&](int) {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        ++count;
        inside.fetch_sub(1);
    });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([input = input] {
            for (int index = 0; index < 2000; ++index)
                input.send(index);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(count, 8000);
}

TEST(SignalTest, ObserversComeAndGoWhileAnotherThreadSends)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::atomic<bool> stop { false };
    std::thread sender([&, input = input] {
        int index = 0;
        while (!stop)
            input.send(index++);
    });
    for (int round = 0; round < 2000; ++round) {
        auto counter = std::make_shared<int>(0);
        auto disposable = signal.observeValues([counter](int) { ++*counter; });
        disposable->dispose();
    }
    stop = true;
    sender.join();
    EXPECT_EQ(signal.observerCount(), 0u);
}

TEST(SignalTest, AbandonedDerivedSignalDetachesFromItsSource)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::vector<int> seen;
    auto disposable = signal.map([](int value) { return value * 10; }).observeValues([&](int value) { seen.push_back(value); });
    EXPECT_EQ(signal.observerCount(), 1u);
    input.send(1);
    disposable->dispose();
    EXPECT_EQ(signal.observerCount(), 0u);
    input.send(2);
    EXPECT_EQ(seen, std::vector<int> { 10 });

    // A derived signal nobody holds or observes lets go of its source at once.
    (void)signal.filter([](int) { return true; });
    EXPECT_EQ(signal.observerCount(), 0u);
}

TEST(SignalTest, OperatorTable)
{
    struct Case {
        const char* name;
        std::function<Signal<int, NoError>(const Signal<int, NoError>&)> transform;
        std::vector<int> input;
        bool completes;
        std::vector<int> expected;
        bool expectCompleted;
    };
    const std::vector<Case> cases = {
        { "map", [](auto& s) { return s.map([](int v) { return v + 1; }); }, { 1, 2 }, true, { 2, 3 }, true },
        { "filter", [](auto& s) { return s.filter([](int v) { return v % 2 == 0; }); }, { 1, 2, 3, 4 }, false, { 2, 4 }, false },
        { "filterMap", [](auto& s) { return s.filterMap([](int v) { return v > 2 ? std::optional<int>(v * 2) : std::nullopt; }); }, { 1, 3 }, false, { 6 }, false },
        { "take 2", [](auto& s) { return s.take(2); }, { 1, 2, 3 }, false, { 1, 2 }, true },
        { "takeWhile", [](auto& s) { return s.takeWhile([](int v) { return v < 3; }); }, { 1, 2, 3, 1 }, false, { 1, 2 }, true },
        { "skip", [](auto& s) { return s.skip(2); }, { 1, 2, 3, 4 }, false, { 3, 4 }, false },
        { "skipRepeats", [](auto& s) { return s.skipRepeats(); }, { 1, 1, 2, 2, 1 }, false, { 1, 2, 1 }, false },
        { "combinePrevious", [](auto& s) { return s.combinePrevious().map([](const std::pair<int, int>& p) { return p.first * 10 + p.second; }); }, { 1, 2, 3 }, false, { 12, 23 }, false },
        { "combinePrevious initial", [](auto& s) { return s.combinePrevious(0).map([](const std::pair<int, int>& p) { return p.first * 10 + p.second; }); }, { 1, 2 }, false, { 1, 12 }, false },
        { "skipNil", [](auto& s) { return s.map([](int v) { return v ? std::optional<int>(v) : std::nullopt; }).skipNil(); }, { 0, 5, 0 }, false, { 5 }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto [signal, input] = Signal<int, NoError>::pipe();
        std::vector<int> values;
        bool completed = false;
        testCase.transform(signal).observe(Handlers<int, NoError> { .value = [&](int v) { values.push_back(v); }, .completed = [&] { completed = true; } });
        for (int value : testCase.input)
            input.send(value);
        if (testCase.completes)
            input.sendCompleted();
        EXPECT_EQ(values, testCase.expected);
        EXPECT_EQ(completed, testCase.expectCompleted);
    }
}

TEST(SignalTest, TakeUntilAndTakeDuring)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    auto [trigger, fire] = Signal<Unit, NoError>::pipe();
    std::vector<int> values;
    bool completed = false;
    signal.takeUntil(trigger).observe(Handlers<int, NoError> { .value = [&](int v) { values.push_back(v); }, .completed = [&] { completed = true; } });
    input.send(1);
    fire.send(Unit {});
    input.send(2);
    EXPECT_EQ(values, std::vector<int> { 1 });
    EXPECT_TRUE(completed);

    std::vector<int> during;
    bool duringCompleted = false;
    {
        Lifetime::Token token;
        signal.takeDuring(token.lifetime()).observe(Handlers<int, NoError> { .value = [&](int v) { during.push_back(v); }, .completed = [&] { duringCompleted = true; } });
        input.send(3);
    }
    input.send(4);
    EXPECT_EQ(during, std::vector<int> { 3 });
    EXPECT_TRUE(duringCompleted);
    EXPECT_EQ(signal.observerCount(), 0u);
}

TEST(SignalTest, MergeAndCombineLatest)
{
    auto a = Signal<int, NoError>::pipe();
    auto b = Signal<int, NoError>::pipe();
    std::vector<int> merged;
    bool mergeCompleted = false;
    Signal<int, NoError>::merge(a.output, b.output).observe(Handlers<int, NoError> { .value = [&](int v) { merged.push_back(v); }, .completed = [&] { mergeCompleted = true; } });
    std::vector<std::pair<int, int>> combined;
    bool combineCompleted = false;
    Signal<int, NoError>::combineLatest(a.output, b.output).observe(Handlers<std::pair<int, int>, NoError> { .value = [&](const std::pair<int, int>& v) { combined.push_back(v); }, .completed = [&] { combineCompleted = true; } });
    a.input.send(1);
    a.input.send(2);
    b.input.send(10);
    a.input.send(3);
    a.input.sendCompleted();
    EXPECT_FALSE(mergeCompleted);
    b.input.send(20);
    b.input.sendCompleted();
    EXPECT_EQ(merged, (std::vector<int> { 1, 2, 10, 3, 20 }));
    EXPECT_TRUE(mergeCompleted);
    EXPECT_EQ(combined, (std::vector<std::pair<int, int>> { { 2, 10 }, { 3, 10 }, { 3, 20 } }));
    EXPECT_TRUE(combineCompleted);
}

TEST(SignalTest, ToVoidOfAUnitSignalIsTheSameSignal)
{
    auto [signal, input] = Signal<Unit, NoError>::pipe();
    EXPECT_EQ(signal.toVoid().core(), signal.core());
    auto [ints, intInput] = Signal<int, NoError>::pipe();
    int count = 0;
    ints.toVoid().observeValues([&](Unit) { ++count; });
    intInput.send(4);
    EXPECT_EQ(count, 1);
}

}}
