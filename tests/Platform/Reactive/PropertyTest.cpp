#include "Platform/Reactive/Reactive.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform::reactive;

TEST(PropertyTest, SignalSendsChangesOnlyAndProducerTheCurrentValueFirst)
{
    auto property = MutableProperty<int>::make(1);
    std::vector<int> fromSignal, fromProducer;
    property->signal().observeValues([&](int v) { fromSignal.push_back(v); });
    property->setValue(2);
    property->producer().startWithValues([&](int v) { fromProducer.push_back(v); });
    property->setValue(3);
    EXPECT_EQ(property->value(), 3);
    EXPECT_EQ(fromSignal, (std::vector<int> { 2, 3 }));
    EXPECT_EQ(fromProducer, (std::vector<int> { 2, 3 }));
}

TEST(PropertyTest, EverySetIsSentAlsoARepeatedValue)
{
    auto property = MutableProperty<int>::make(1);
    int count = 0;
    property->signal().observeValues([&](int) { ++count; });
    property->setValue(1);
    property->setValue(1);
    EXPECT_EQ(count, 2);
}

TEST(PropertyTest, DestroyingThePropertyCompletesItsSignalAndEndsItsLifetime)
{
    auto property = MutableProperty<int>::make(0);
    bool completed = false, ended = false;
    property->signal().observeCompleted([&] { completed = true; });
    property->lifetime()->observeEnded([&] { ended = true; });
    property.reset();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(ended);
}

TEST(PropertyTest, ObserverMaySetThePropertyAgain)
{
    auto property = MutableProperty<int>::make(0);
    std::vector<int> seen;
    property->signal().observeValues([&](int v) {
        seen.push_back(v);
        if (v == 1)
            property->setValue(2);
    });
    property->setValue(1);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(property->value(), 2);
}

TEST(PropertyTest, ChangedSendsOneUnitPerChange)
{
    auto property = MutableProperty<int>::make(0);
    int count = 0;
    property->changed().observeValues([&](Unit) { ++count; });
    EXPECT_EQ(count, 0);
    property->setValue(5);
    property->modify([](int& v) { v += 1; });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(property->value(), 6);
}

TEST(PropertyTest, BindingWritesUntilTheTargetsLifetimeEnds)
{
    auto source = MutableProperty<int>::make(7);
    auto target = MutableProperty<int>::make(0);
    auto disposable = platform::reactive::bind(target->bindingTarget(), *source);
    EXPECT_EQ(target->value(), 7);
    source->setValue(8);
    EXPECT_EQ(target->value(), 8);
    EXPECT_EQ(source->signal().observerCount(), 1u);
    target.reset();
    source->setValue(9);
    EXPECT_EQ(source->signal().observerCount(), 0u);
}

TEST(PropertyTest, ReadOnlyPropertyFollowsASignal)
{
    auto [changes, input] = Signal<int, NoError>::pipe();
    auto property = Property<int>::make(1, changes);
    std::vector<int> seen;
    property->producer().startWithValues([&](int v) { seen.push_back(v); });
    input.send(4);
    EXPECT_EQ(property->value(), 4);
    EXPECT_EQ(seen, (std::vector<int> { 1, 4 }));
}

TEST(PropertyTest, ProducerStartedWhileAnotherThreadSetsSeesEveryLaterValueInOrder)
{
    auto property = MutableProperty<int>::make(0);
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int value = 1; value <= 20000 && !stop; ++value)
            property->setValue(value);
    });
    for (int round = 0; round < 200; ++round) {
        std::vector<int> seen;
        auto disposable = property->producer().startWithValues([&](int v) { seen.push_back(v); });
        disposable->dispose();
        for (std::size_t index = 1; index < seen.size(); ++index)
            ASSERT_EQ(seen[index], seen[index - 1] + 1);
    }
    stop = true;
    writer.join();
}
