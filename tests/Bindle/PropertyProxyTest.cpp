#include "Bindle/Bindle.hpp"

#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;

// A base that publishes its count through a pipe, as models of the system do.
class Counter : public bindle::LifetimeOwner {
public:
    int count() const
    {
        std::lock_guard guard(m_mutex);
        return m_count;
    }
    void setCount(int count)
    {
        {
            std::lock_guard guard(m_mutex);
            m_count = count;
        }
        pipe.input.send(count);
    }

    Signal<int, NoError>::Pipe pipe = Signal<int, NoError>::pipe();

private:
    mutable std::mutex m_mutex;
    int m_count = 0;
};

bindle::PropertyAccessor<Counter, int> countAccessor()
{
    return bindle::PropertyAccessor<Counter, int>::of(&Counter::count, &Counter::setCount, "count");
}

TEST(PropertyProxyTest, ProducerSendsTheCurrentValueThenEachChange)
{
    auto counter = std::make_shared<Counter>();
    counter->setCount(5);
    auto proxy = bindle::property(counter, countAccessor(), counter->pipe);
    std::vector<int> seen;
    proxy->producer().startWithValues([&](int value) { seen.push_back(value); });
    counter->setCount(6);
    counter->setCount(7);
    EXPECT_EQ(seen, (std::vector<int> { 5, 6, 7 }));
    EXPECT_EQ(proxy->value(), 7);
}

TEST(PropertyProxyTest, SignalAloneGivesNoCurrentValue)
{
    auto counter = std::make_shared<Counter>();
    auto proxy = bindle::property(counter, countAccessor(), counter->pipe.output);
    std::vector<int> seen;
    proxy->signal().observeValues([&](int value) { seen.push_back(value); });
    EXPECT_TRUE(seen.empty());
    counter->pipe.input.send(3); // sending into the pipe is what reports a change
    EXPECT_EQ(seen, std::vector<int> { 3 });
}

TEST(PropertyProxyTest, ProxyReadsThroughTheAccessorAtEachCallAndKeepsItsBase)
{
    auto counter = std::make_shared<Counter>();
    auto proxy = bindle::property(counter, countAccessor(), counter->pipe);
    std::weak_ptr<Counter> weakCounter = counter;
    counter.reset();
    ASSERT_FALSE(weakCounter.expired());
    weakCounter.lock()->setCount(9);
    EXPECT_EQ(proxy->value(), 9);
}

TEST(PropertyProxyTest, ChangedSendsOneUnitPerChangeAndNothingAtSubscription)
{
    auto counter = std::make_shared<Counter>();
    auto proxy = bindle::property(counter, countAccessor(), counter->pipe);
    int changes = 0;
    proxy->changed().observeValues([&](Unit) { ++changes; });
    EXPECT_EQ(changes, 0);
    counter->setCount(1);
    counter->setCount(1);
    EXPECT_EQ(changes, 2);
}

TEST(PropertyProxyTest, FactoryFromAnotherPropertyUsesItsChangeSignal)
{
    auto counter = std::make_shared<Counter>();
    auto source = MutableProperty<int>::make(0);
    auto proxy = bindle::property(counter, countAccessor(), *source);
    std::vector<int> seen;
    proxy->signal().observeValues([&](int value) { seen.push_back(value); });
    source->setValue(4);
    EXPECT_EQ(seen, std::vector<int> { 4 });
}

TEST(PropertyProxyTest, MutableProxySetWritesAtOnceOnTheCallingThreadWhateverItsScheduler)
{
    auto counter = std::make_shared<Counter>();
    auto scheduler = TestScheduler::make();
    auto proxy = bindle::property(counter, countAccessor(), counter->pipe, scheduler);
    std::vector<int> seen;
    proxy->producer().startWithValues([&](int value) { seen.push_back(value); });
    proxy->setValue(3);
    EXPECT_EQ(counter->count(), 3);
    EXPECT_EQ(seen, (std::vector<int> { 0, 3 })); // the base's own signal reported it
    proxy->modify([](int& value) { value *= 2; });
    EXPECT_EQ(counter->count(), 6);
}

TEST(PropertyProxyTest, BoundValuesAreWrittenOnTheProxysScheduler)
{
    auto counter = std::make_shared<Counter>();
    auto scheduler = TestScheduler::make();
    auto proxy = bindle::property(counter, countAccessor(), counter->pipe, scheduler);
    auto source = MutableProperty<int>::make(8);
    platform::reactive::bind(proxy->bindingTarget(), *source);
    EXPECT_EQ(counter->count(), 0);
    scheduler->advance();
    EXPECT_EQ(counter->count(), 8);
}

TEST(PropertyProxyTest, BindingIntoAProxyWhoseBaseIsGoneWritesNothingAndEnds)
{
    auto counter = std::make_shared<Counter>();
    auto source = MutableProperty<int>::make(1);
    auto target = bindle::property(counter, countAccessor(), counter->pipe, nullptr)->bindingTarget();
    std::weak_ptr<Counter> weakCounter = counter;
    counter.reset();
    EXPECT_TRUE(weakCounter.expired());
    EXPECT_TRUE(target.lifetime->hasEnded());
    EXPECT_EQ(platform::reactive::bind(target, *source), nullptr);
    source->setValue(2);
    EXPECT_EQ(source->signal().observerCount(), 0u);
}

TEST(PropertyProxyTest, BindingEndsWithTheBasesLifetime)
{
    auto counter = std::make_shared<Counter>();
    auto source = MutableProperty<int>::make(1);
    {
        auto proxy = bindle::property(counter, countAccessor(), counter->pipe, nullptr);
        platform::reactive::bind(proxy->bindingTarget(), *source);
    }
    EXPECT_EQ(counter->count(), 1);
    source->setValue(2);
    EXPECT_EQ(counter->count(), 2);
    counter.reset();
    EXPECT_EQ(source->signal().observerCount(), 0u);
}

}}
