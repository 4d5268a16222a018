#include "Platform/Reactive/Reactive.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;

struct Log {
    std::vector<std::string> events;
    Handlers<int, std::string> handlers()
    {
        return {
            .value = [this](int value) { events.push_back("value " + std::to_string(value)); },
            .failed = [this](const std::string& error) { events.push_back("failed " + error); },
            .completed = [this] { events.push_back("completed"); },
            .interrupted = [this] { events.push_back("interrupted"); },
        };
    }
};

using Events = std::vector<std::string>;

TEST(ProducerTest, EachStartRunsTheWorkAnew)
{
    int runs = 0;
    SignalProducer<int, std::string> producer([&](const Observer<int, std::string>& observer, const LifetimePtr&) {
        ++runs;
        observer.send(runs);
        observer.sendCompleted();
    });
    Log first, second;
    producer.start(first.handlers());
    producer.start(second.handlers());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(first.events, (Events { "value 1", "completed" }));
    EXPECT_EQ(second.events, (Events { "value 2", "completed" }));
}

TEST(ProducerTest, DisposingInterruptsTheWorkExactlyOnce)
{
    int ended = 0;
    Observer<int, std::string> kept;
    SignalProducer<int, std::string> producer([&](const Observer<int, std::string>& observer, const LifetimePtr& lifetime) {
        kept = observer;
        lifetime->observeEnded([&] { ++ended; });
    });
    Log log;
    auto disposable = producer.start(log.handlers());
    kept.send(1);
    disposable->dispose();
    disposable->dispose();
    kept.send(2);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(log.events, (Events { "value 1", "interrupted" }));
    kept = {};
    EXPECT_EQ(log.events.size(), 2u);
}

TEST(ProducerTest, CompletionEndsTheRunsLifetime)
{
    bool ended = false;
    SignalProducer<int, std::string> producer([&](const Observer<int, std::string>& observer, const LifetimePtr& lifetime) {
        lifetime->observeEnded([&] { ended = true; });
        observer.sendCompleted();
    });
    Log log;
    auto disposable = producer.start(log.handlers());
    EXPECT_TRUE(ended);
    disposable->dispose();
    EXPECT_EQ(log.events, Events { "completed" });
}

TEST(ProducerTest, StartWithSignalLetsTheCallerObserveBeforeTheWork)
{
    auto producer = SignalProducer<int, std::string>::values({ 1, 2 });
    Log log;
    producer.startWithSignal([&](const Signal<int, std::string>& signal, const DisposablePtr&) { signal.observe(log.handlers()); });
    EXPECT_EQ(log.events, (Events { "value 1", "value 2", "completed" }));
}

TEST(ProducerTest, FactoriesAndLiftedOperators)
{
    struct Case {
        const char* name;
        SignalProducer<int, std::string> producer;
        Events expected;
    };
    const std::vector<Case> cases = {
        { "value", SignalProducer<int, std::string>::value(3), { "value 3", "completed" } },
        { "empty", SignalProducer<int, std::string>::empty(), { "completed" } },
        { "failed", SignalProducer<int, std::string>::failed("x"), { "failed x" } },
        { "map", SignalProducer<int, std::string>::values({ 1, 2 }).map([](int v) { return v * 2; }), { "value 2", "value 4", "completed" } },
        { "take 0", SignalProducer<int, std::string>::values({ 1, 2 }).take(0), { "completed" } },
        { "take 1", SignalProducer<int, std::string>::values({ 1, 2 }).take(1), { "value 1", "completed" } },
        { "skipRepeats", SignalProducer<int, std::string>::values({ 1, 1, 2 }).skipRepeats(), { "value 1", "value 2", "completed" } },
        { "merge", SignalProducer<int, std::string>::merge({ SignalProducer<int, std::string>::value(1), SignalProducer<int, std::string>::value(2) }), { "value 1", "value 2", "completed" } },
        { "merge none", SignalProducer<int, std::string>::merge({}), { "completed" } },
        { "flatMap merge", SignalProducer<int, std::string>::values({ 1, 2 }).flatMap(FlattenStrategy::merge, [](int v) { return SignalProducer<int, std::string>::values({ v, v * 10 }); }),
            { "value 1", "value 10", "value 2", "value 20", "completed" } },
        { "flatMap latest", SignalProducer<int, std::string>::values({ 1, 2 }).flatMap(FlattenStrategy::latest, [](int v) { return SignalProducer<int, std::string>::value(v + 100); }),
            { "value 101", "value 102", "completed" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Log log;
        testCase.producer.start(log.handlers());
        EXPECT_EQ(log.events, testCase.expected);
    }
}

TEST(ProducerTest, CombineLatestOfProducers)
{
    std::vector<std::vector<int>> values;
    bool completed = false;
    SignalProducer<int, NoError>::combineLatest({ SignalProducer<int, NoError>::value(1), SignalProducer<int, NoError>::values({ 2, 3 }) })
        .start(Handlers<std::vector<int>, NoError> { .value = [&](const std::vector<int>& v) { values.push_back(v); }, .completed = [&] { completed = true; } });
    EXPECT_EQ(values, (std::vector<std::vector<int>> { { 1, 2 }, { 1, 3 } }));
    EXPECT_TRUE(completed);

    bool emptyCompleted = false;
    SignalProducer<int, NoError>::combineLatest(std::vector<SignalProducer<int, NoError>> {})
        .start(Handlers<std::vector<int>, NoError> { .completed = [&] { emptyCompleted = true; } });
    EXPECT_TRUE(emptyCompleted);
}

TEST(ProducerTest, FlatMapLatestInterruptsThePreviousInnerRun)
{
    auto [outer, outerInput] = Signal<int, NoError>::pipe();
    std::vector<Observer<int, NoError>> inners;
    int interruptedInners = 0;
    auto producer = SignalProducer<int, NoError>(outer).flatMap(FlattenStrategy::latest, [&](int) {
        return SignalProducer<int, NoError>([&](const Observer<int, NoError>& observer, const LifetimePtr& lifetime) {
            inners.push_back(observer);
            lifetime->observeEnded([&] { ++interruptedInners; });
        });
    });
    std::vector<int> values;
    bool completed = false;
    producer.start(Handlers<int, NoError> { .value = [&](int v) { values.push_back(v); }, .completed = [&] { completed = true; } });
    outerInput.send(1);
    inners[0].send(10);
    outerInput.send(2);
    EXPECT_EQ(interruptedInners, 1);
    inners[0].send(11);
    inners[1].send(20);
    outerInput.sendCompleted();
    EXPECT_FALSE(completed);
    inners[1].sendCompleted();
    EXPECT_TRUE(completed);
    EXPECT_EQ(values, (std::vector<int> { 10, 20 }));
}

TEST(ProducerTest, ConcurrentDisposalsInterruptOnce)
{
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> ended { 0 }, interrupted { 0 };
        Observer<int, NoError> kept;
        SignalProducer<int, NoError> producer([&](const Observer<int, NoError>& observer, const LifetimePtr& lifetime) {
            kept = observer;
            lifetime->observeEnded([&] { ++ended; });
        });
        auto disposable = producer.start(Handlers<int, NoError> { .interrupted = [&] { ++interrupted; } });
        std::vector<std::thread> threads;
        for (int thread = 0; thread < 4; ++thread)
            threads.emplace_back([disposable] { disposable->dispose(); });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(interrupted, 1);
        kept = {};
    }
}

TEST(BindingTest, AbsentSideBindsNothing)
{
    auto target = MutableProperty<int>::make(0);
    auto [signal, input] = Signal<int, NoError>::pipe();
    std::optional<BindingTarget<int>> absentTarget;
    std::optional<Signal<int, NoError>> absentSource;
    EXPECT_EQ(platform::reactive::bind(absentTarget, std::optional<Signal<int, NoError>>(signal)), nullptr);
    EXPECT_EQ(platform::reactive::bind(std::optional<BindingTarget<int>>(target->bindingTarget()), absentSource), nullptr);
    auto disposable = platform::reactive::bind(std::optional<BindingTarget<int>>(target->bindingTarget()), std::optional<Signal<int, NoError>>(signal));
    ASSERT_TRUE(disposable);
    input.send(5);
    EXPECT_EQ(target->value(), 5);
}

}}
