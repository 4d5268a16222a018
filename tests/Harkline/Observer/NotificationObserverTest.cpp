#include "Harkline/Observer/Notification/NotificationObserver.hpp"

#include "Platform/Foundation/SerialQueue.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using harkline::NotificationObserver;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using Definition = NotificationObserver::Definition;

TEST(NotificationObserverTest, ActivationRegistersWithTheDefaultCenter)
{
    int received = 0;
    auto observer = NotificationObserver::make(false, nullptr);
    auto definition = Definition::make("Ping", {}, nullptr, [&] { ++received; });
    observer->add(definition);
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, 0);
    EXPECT_FALSE(definition->monitor());

    observer->setActive(true);
    EXPECT_TRUE(definition->isActive());
    EXPECT_TRUE(definition->monitor());
    EXPECT_EQ(definition->center(), NotificationCenter::defaultInstance());
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, 1);

    observer->setActive(false);
    EXPECT_FALSE(definition->monitor());
    EXPECT_EQ(definition->center(), nullptr);
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, 1);
}

TEST(NotificationObserverTest, DefinitionsAddedToAnActiveObserverRegisterAtOnce)
{
    std::vector<std::string> received;
    auto observer = NotificationObserver::make(true);
    observer->add("Ping", {}, nullptr, [&](const Notification& notification) { received.push_back(notification.name); });
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, std::vector<std::string> { "Ping" });
}

TEST(NotificationObserverTest, ObserverCenterIsUsedOnActivation)
{
    auto own = NotificationCenter::make();
    int received = 0;
    auto observer = NotificationObserver::make(false, own);
    observer->add("Ping", {}, nullptr, [&] { ++received; });
    observer->activate();
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, 0);
    own->post("Ping");
    EXPECT_EQ(received, 1);
    EXPECT_EQ(observer->definitions().front()->center(), own);
    observer->deactivate();
}

TEST(NotificationObserverTest, ACenterMayGoAwayBeforeTheDefinitionsRegisteredWithIt)
{
    auto own = NotificationCenter::make();
    std::weak_ptr<NotificationCenter> weakCenter = own;
    int received = 0;
    auto definition = Definition::make("Ping", {}, nullptr, [&] { ++received; });
    definition->activate(true, own);
    own->post("Ping");
    own.reset();
    EXPECT_TRUE(weakCenter.expired()) << "a definition does not keep its center";
    EXPECT_EQ(definition->center(), nullptr);
    definition->deactivate();
    EXPECT_FALSE(definition->monitor());
    definition->activate(true);
    EXPECT_EQ(definition->center(), NotificationCenter::defaultInstance());
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, 2);
    definition.reset();
    NotificationCenter::defaultCenter().post("Ping");
    EXPECT_EQ(received, 2);
}

TEST(NotificationObserverTest, SeveralNamesShareOneHandlerInOrder)
{
    std::vector<std::string> received;
    auto observer = NotificationObserver::make(true);
    observer->add(std::vector<std::string> { "A", "B", "C" }, {}, nullptr,
        [&](const Notification& notification) { received.push_back(notification.name); });
    ASSERT_EQ(observer->definitions().size(), 3u);
    EXPECT_EQ(observer->definitions()[0]->name(), "A");
    EXPECT_EQ(observer->definitions()[2]->name(), "C");
    for (const char* name : { "C", "A", "B" })
        NotificationCenter::defaultCenter().post(name);
    EXPECT_EQ(received, (std::vector<std::string> { "C", "A", "B" }));
    observer->add(std::vector<std::string> {}, {}, nullptr, [] {});
    EXPECT_EQ(observer->definitions().size(), 3u);
}

TEST(NotificationObserverTest, RemoveByCriteria)
{
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    auto queue = platform::foundation::SerialQueue::make("test.notification.queue");
    struct Row {
        std::optional<std::string> name;
        bool bySender;
        bool byQueue;
        std::vector<std::string> left; // names of the definitions left, in order
    };
    const Row rows[] = {
        { "A", false, false, { "B", "B" } },
        { std::nullopt, false, false, { "A", "A", "B", "B" } },
        { std::nullopt, true, false, { "A", "B" } },
        { "B", true, false, { "A", "A", "B" } },
        { std::nullopt, false, true, { "A", "A", "B" } },
        { "A", true, true, { "A", "A", "B", "B" } },
    };
    for (const auto& row : rows) {
        auto observer = NotificationObserver::make(true);
        observer->add("A", {}, nullptr, [] {});
        observer->add("A", sender, nullptr, [] {});
        observer->add("B", sender, queue, [] {});
        observer->add("B", other, nullptr, [] {});
        observer->remove(row.name, row.bySender ? sender : nullptr, row.byQueue ? queue : nullptr);
        std::vector<std::string> left;
        for (const auto& definition : observer->definitions())
            left.push_back(definition->name());
        EXPECT_EQ(left, row.left) << row.name.value_or("-") << row.bySender << row.byQueue;
    }
}

TEST(NotificationObserverTest, ReleasedObserveeNeverMatchesRemoval)
{
    auto sender = std::make_shared<int>(1);
    auto observer = NotificationObserver::make(true);
    observer->add("A", sender, nullptr, [] {});
    std::weak_ptr<int> weak = sender;
    sender.reset();
    auto lookalike = std::make_shared<int>(1);
    observer->remove(std::nullopt, lookalike, nullptr);
    EXPECT_EQ(observer->definitions().size(), 1u);
}

TEST(NotificationObserverTest, ObserveeGoneBeforeActivationMeansAnySender)
{
    auto sender = std::make_shared<int>(1);
    int received = 0;
    auto definition = Definition::make("A", sender, nullptr, [&] { ++received; });
    sender.reset();
    auto observer = NotificationObserver::make(true);
    observer->add(definition);
    NotificationCenter::defaultCenter().post("A", std::make_shared<int>(2));
    NotificationCenter::defaultCenter().post("A");
    EXPECT_EQ(received, 2);
}

TEST(NotificationObserverTest, ObserveeFiltersWhileAlive)
{
    auto sender = std::make_shared<int>(1);
    int received = 0;
    auto observer = NotificationObserver::make(true);
    observer->add("A", sender, nullptr, [&] { ++received; });
    NotificationCenter::defaultCenter().post("A", std::make_shared<int>(2));
    NotificationCenter::defaultCenter().post("A", sender);
    EXPECT_EQ(received, 1);
}

TEST(NotificationObserverTest, ReleasingTheObserverEndsItsRegistrations)
{
    int received = 0;
    auto observer = NotificationObserver::make(true);
    observer->add("A", {}, nullptr, [&] { ++received; });
    observer.reset();
    NotificationCenter::defaultCenter().post("A");
    EXPECT_EQ(received, 0);
}

TEST(NotificationObserverTest, RemovingAStrangerChangesNothing)
{
    auto observer = NotificationObserver::make(true);
    observer->add("A", {}, nullptr, [] {});
    auto stranger = Definition::make("A", {}, nullptr, [] {});
    observer->remove(stranger);
    EXPECT_EQ(observer->definitions().size(), 1u);
    auto definition = observer->definitions().front();
    observer->remove(definition);
    EXPECT_TRUE(observer->definitions().empty());
    EXPECT_FALSE(definition->isActive());
}

}}
