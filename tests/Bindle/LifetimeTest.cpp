#include "Bindle/Bindle.hpp"
#include "Bindle/KeyValueObserving.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Sturdel/Mutable.hpp"

#include "Support/EventLoop.hpp"

#include <QObject>

#include <gtest/gtest.h>

#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;
using namespace std::chrono_literals;

// The three kinds of base that say when they end, each holding one int.
struct OwnedBase : bindle::LifetimeOwner {
    int number = 0;
};

struct ObjectBase : QObject {
    int number = 0;
};

struct OwnerKind {
    using Base = OwnedBase;
    static std::shared_ptr<Base> make() { return std::make_shared<Base>(); }
    static bindle::PropertyAccessor<Base, int> accessor()
    {
        return { [](const Base& base) { return base.number; }, [](Base& base, const int& number) { base.number = number; } };
    }
};

struct QObjectKind {
    using Base = ObjectBase;
    static std::shared_ptr<Base> make() { return std::make_shared<Base>(); }
    static bindle::PropertyAccessor<Base, int> accessor()
    {
        return { [](const Base& base) { return base.number; }, [](Base& base, const int& number) { base.number = number; } };
    }
};

struct ValueKind {
    using Base = sturdel::Mutable<int>;
    static std::shared_ptr<Base> make()
    {
        auto storage = std::make_shared<int>(0);
        return Base::make([storage] { return *storage; }, [storage](const int& number) { *storage = number; });
    }
    static bindle::PropertyAccessor<Base, int> accessor()
    {
        return { [](const Base& base) { return base.get(); }, [](Base& base, const int& number) { base.set(number); } };
    }
};

template<typename Kind>
class BaseLifetimeTest : public ::testing::Test { };

using Kinds = ::testing::Types<OwnerKind, QObjectKind, ValueKind>;
TYPED_TEST_SUITE(BaseLifetimeTest, Kinds);

TYPED_TEST(BaseLifetimeTest, ABindingIntoAnInlineProxyLastsAsLongAsTheBase)
{
    auto base = TypeParam::make();
    auto changes = Signal<int, NoError>::pipe();
    auto source = MutableProperty<int>::make(1);
    platform::reactive::bind(bindle::property(base, TypeParam::accessor(), changes, nullptr)->bindingTarget(), *source);
    source->setValue(2);
    EXPECT_EQ(TypeParam::accessor().get(*base), 2);
    base.reset();
    EXPECT_EQ(source->signal().observerCount(), 0u);
}

TYPED_TEST(BaseLifetimeTest, OwnerBoundSubscriptionsEndWithTheOwner)
{
    auto owner = TypeParam::make();
    auto [signal, input] = Signal<int, NoError>::pipe();
    auto producerPipe = Signal<int, NoError>::pipe();
    int values = 0;
    bindle::observe(signal, std::nullopt, owner, [&](typename TypeParam::Base&, int) { ++values; });
    bindle::start(SignalProducer<int, NoError>(producerPipe.output), std::nullopt, owner,
        [&](typename TypeParam::Base&, int) { ++values; });
    input.send(1);
    producerPipe.input.send(1);
    owner.reset();
    EXPECT_EQ(values, 2);
    EXPECT_EQ(signal.observerCount(), 0u);
    EXPECT_EQ(producerPipe.output.observerCount(), 0u);
}

TYPED_TEST(BaseLifetimeTest, NotificationsAndExtendedStreamsCompleteWithTheBase)
{
    auto base = TypeParam::make();
    auto [signal, input] = Signal<int, NoError>::pipe();
    bool notificationsCompleted = false, extendedCompleted = false;
    bindle::notifications(base, "Changed").observeCompleted([&] { notificationsCompleted = true; });
    bindle::extend(signal, base).observeCompleted([&] { extendedCompleted = true; });
    base.reset();
    EXPECT_TRUE(notificationsCompleted);
    EXPECT_TRUE(extendedCompleted);
    EXPECT_EQ(signal.observerCount(), 0u);
}

TEST(ValueLifetimeTest, AskingAgainAddsNoObservationToTheValue)
{
    auto value = ValueKind::make();
    auto first = bindle::lifetimeOf(value);
    auto counted = value->observationCount();
    for (int round = 0; round < 100; ++round)
        (void)bindle::lifetimeOf(value);
    EXPECT_EQ(value->observationCount(), counted);
    EXPECT_EQ(bindle::lifetimeOf(value), first);
    bool ended = false;
    first->observeEnded([&] { ended = true; });
    value.reset();
    EXPECT_TRUE(ended);
}

class Dial : public QObject {
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)

public:
    int level() const { return m_level; }
    void setLevel(int level)
    {
        m_level = level;
        emit levelChanged();
    }

signals:
    void levelChanged();

private:
    int m_level = 0;
};

using DialLevel = bindle::PropertyAccessor<Dial, int>;

TEST(KeyValueRelayTest, DisposedSubscriptionsLeaveNoRelayBehind)
{
    support::EventLoop::application();
    auto dial = std::make_shared<Dial>();
    auto before = bindle::detail::liveKeyValueRelayCount();
    int delivered = 0;
    for (int round = 0; round < 1000; ++round) {
        auto subscription = bindle::signalForKeyPath(dial, DialLevel::of(&Dial::level, "level")).observeValues([&](int) { ++delivered; });
        dial->setLevel(round);
        subscription->dispose();
    }
    EXPECT_EQ(delivered, 1000);
    EXPECT_EQ(bindle::detail::liveKeyValueRelayCount(), before);

    // Disposed on another thread: released through the dial's thread.
    auto subscription = bindle::signalForKeyPath(dial, DialLevel::of(&Dial::level, "level")).observeValues([&](int) { ++delivered; });
    std::thread([&] { subscription->dispose(); }).join();
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return bindle::detail::liveKeyValueRelayCount() == before; }, 60s));

    // Disposed from inside its own delivery.
    DisposablePtr inner;
    inner = bindle::signalForKeyPath(dial, DialLevel::of(&Dial::level, "level")).observeValues([&](int) { inner->dispose(); });
    dial->setLevel(-1);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return bindle::detail::liveKeyValueRelayCount() == before; }, 60s));
}

}}

#include "LifetimeTest.moc"
