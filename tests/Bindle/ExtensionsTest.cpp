#include "Bindle/Bindle.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Reactive/Property.hpp"

#include <QObject>

#include <gtest/gtest.h>

#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;
using platform::foundation::NotificationCenter;

struct Model : bindle::LifetimeOwner {
    bindle::AutodisposablePtr harkline;
};

TEST(AutodisposeTest, ReplacingOrClearingTheFieldEndsThePreviousSubscriptions)
{
    auto [signal, input] = Signal<int, NoError>::pipe();
    Model model;
    int first = 0, second = 0;
    auto composite = CompositeDisposable::make();
    composite->add(signal.observeValues([&](int) { ++first; }));
    model.harkline = bindle::autodispose(composite);
    input.send(1);
    model.harkline = bindle::autodispose(signal.observeValues([&](int) { ++second; }));
    input.send(2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    model.harkline = nullptr;
    input.send(3);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(signal.observerCount(), 0u);
}

TEST(AutodisposeTest, ExplicitDisposalAndLastReleaseEndOnce)
{
    int ended = 0;
    auto holder = bindle::autodispose(ActionDisposable::make([&] { ++ended; }));
    holder->dispose();
    holder.reset();
    EXPECT_EQ(ended, 1);
}

TEST(NotificationsTest, OnlyTheBasesNotificationsOfThatNameUntilItGoesAway)
{
    auto base = std::make_shared<Model>();
    auto other = std::make_shared<Model>();
    std::vector<std::string> seen;
    bool completed = false;
    bindle::notifications(base, "Changed").observe(Handlers<bindle::Notification, NoError> {
        .value = [&](const bindle::Notification& notification) { seen.push_back(notification.name); },
        .completed = [&] { completed = true; },
    });
    auto& center = NotificationCenter::defaultCenter();
    center.post("Changed", base);
    center.post("Changed", other);
    center.post("Other", base);
    EXPECT_EQ(seen, std::vector<std::string> { "Changed" });
    base.reset();
    EXPECT_TRUE(completed);
}

TEST(NotificationsTest, SeveralNamesAreMergedInPostingOrder)
{
    auto base = std::make_shared<Model>();
    std::vector<std::string> seen;
    auto disposable = bindle::notifications(base, std::vector<std::string> { "A", "B" }).observeValues([&](const bindle::Notification& notification) {
        seen.push_back(notification.name);
    });
    auto& center = NotificationCenter::defaultCenter();
    center.post("B", base);
    center.post("C", base);
    center.post("A", base);
    EXPECT_EQ(seen, (std::vector<std::string> { "B", "A" }));
    disposable->dispose();
    center.post("A", base);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(NotificationsTest, TextFieldEditingSignalsAreUnitValued)
{
    auto field = std::make_shared<Model>();
    int began = 0, ended = 0;
    bindle::didBeginEditing(field).observeValues([&](Unit) { ++began; });
    bindle::didEndEditing(field).observeValues([&](Unit) { ++ended; });
    NotificationCenter::defaultCenter().post("NSControlTextDidBeginEditingNotification", field);
    NotificationCenter::defaultCenter().post("NSControlTextDidEndEditingNotification", field);
    NotificationCenter::defaultCenter().post("NSControlTextDidEndEditingNotification", field);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(ended, 2);
}

TEST(ControlsTest, DidSendActionFiresAfterEachActionAndCompletesWithTheControl)
{
    auto control = std::make_shared<QObject>();
    int actions = 0;
    bool completed = false;
    bindle::didSendAction(control).observe(Handlers<Unit, NoError> { .value = [&](Unit) { ++actions; }, .completed = [&] { completed = true; } });
    bindle::noteDidSendAction(*control);
    bindle::noteDidSendAction(*control);
    EXPECT_EQ(actions, 2);
    control.reset();
    EXPECT_TRUE(completed);
}

TEST(MappingsTest, ToVoidOfAUnitStreamIsTheSameStream)
{
    auto [signal, input] = Signal<Unit, NoError>::pipe();
    EXPECT_EQ(bindle::toVoid(signal).core(), signal.core());
}

TEST(MappingsTest, ExtendPairsValuesWithTheObjectAndEndsWithIt)
{
    auto object = std::make_shared<Model>();
    auto pairs = Signal<std::pair<int, std::string>, NoError>::pipe();
    std::vector<std::tuple<Model*, int, std::string>> triples;
    bool completed = false;
    bindle::extend(pairs.output, object).observe(Handlers<std::tuple<std::shared_ptr<Model>, int, std::string>, NoError> {
        .value = [&](const auto& triple) { triples.emplace_back(std::get<0>(triple).get(), std::get<1>(triple), std::get<2>(triple)); },
        .completed = [&] { completed = true; },
    });
    pairs.input.send({ 1, "one" });
    Model* raw = object.get();
    object.reset();
    pairs.input.send({ 2, "two" });
    ASSERT_EQ(triples.size(), 1u);
    EXPECT_EQ(triples[0], std::make_tuple(raw, 1, std::string("one")));
    EXPECT_TRUE(completed);

    auto unitObject = std::make_shared<Model>();
    auto units = Signal<Unit, NoError>::pipe();
    std::vector<Model*> objects;
    bindle::extend(units.output, unitObject).observeValues([&](const std::shared_ptr<Model>& value) { objects.push_back(value.get()); });
    units.input.send(Unit {});
    EXPECT_EQ(objects, std::vector<Model*> { unitObject.get() });
}

TEST(ReactiveTest, NamespacesHoldTheBase)
{
    auto object = std::make_shared<Model>();
    auto reactive = bindle::reactive(object);
    EXPECT_EQ(reactive.signal().base, object);
    EXPECT_EQ(reactive.bind().reactive().producer().base, object);
    EXPECT_EQ(reactive.lifetime(), object->lifetime());
}

}}
