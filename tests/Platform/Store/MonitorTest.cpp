#include "Platform/Store/Monitor.hpp"

#include "Platform/Store/TestModel.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <random>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::store;
using namespace storetest;

class Recorder final : public ListObserver, public ObjectObserver {
public:
    void listMonitorWillChange(ListMonitorBase&) override { events.push_back("willChange"); }
    void listMonitorDidChange(ListMonitorBase&) override { events.push_back("didChange"); }
    void listMonitorWillRefetch(ListMonitorBase&) override { events.push_back("willRefetch"); }
    void listMonitorDidRefetch(ListMonitorBase&) override { events.push_back("didRefetch"); }
    void objectMonitorWillUpdate(ObjectMonitorBase&) override { events.push_back("willUpdate"); }
    void objectMonitorDidUpdate(ObjectMonitorBase&, const std::set<std::string>& keys) override
    {
        std::string text = "didUpdate";
        for (auto& key : keys)
            text += " " + key;
        events.push_back(text);
    }
    void objectMonitorDidDelete(ObjectMonitorBase&) override { events.push_back("didDelete"); }

    std::vector<std::string> taken() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

class MonitorTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        stack = DataStack::make(testChain());
        stack->addStorageAndWait(SQLiteStore { folder.file("Main.sqlite") });
    }

    std::vector<std::int64_t> rows(const std::vector<std::shared_ptr<Item>>& items)
    {
        std::vector<std::int64_t> ids;
        for (auto& item : items)
            ids.push_back(item->objectID().row);
        return ids;
    }

    support::TemporaryDirectory folder;
    std::shared_ptr<DataStack> stack;
};

TEST_F(MonitorTest, ListFollowsCommitsLikeAFreshFetch)
{
    const From<Item> fetches[] = {
        From<Item>().orderBy(OrderBy::descending("score")),
        From<Item>().where(Where::equal("title", std::string("b"))).orderBy(OrderBy::ascending("rank")).orderBy(OrderBy::descending("score")),
        From<Item>().where(Where::notEqual("title", std::string("a")) && Where::notEqual("rank", std::int64_t(3))),
    };
    std::vector<std::shared_ptr<ListMonitor<Item>>> monitors;
    for (auto& fetch : fetches)
        monitors.push_back(ListMonitor<Item>::make(stack, fetch));

    std::mt19937 random(11);
    const char* titles[] = { "a", "b", "c" };
    for (int round = 0; round < 60; ++round) {
        stack->performSynchronous([&](Transaction& transaction) {
            auto all = transaction.fetchAll(From<Item>());
            for (int step = 0; step < 4; ++step) {
                auto choice = random() % 4;
                if (choice == 0 || all.empty()) {
                    auto item = transaction.create<Item>();
                    item->setString("title", std::string(titles[random() % 3]));
                    item->setInteger("rank", std::int64_t(random() % 5));
                    if (random() % 4)
                        item->setReal("score", double(random() % 7));
                    all.push_back(item);
                } else {
                    auto& item = all[random() % all.size()];
                    if (item->isDeleted())
                        continue;
                    if (choice == 1)
                        transaction.deleteObject(item);
                    else if (choice == 2)
                        item->setString("title", std::string(titles[random() % 3]));
                    else
                        item->setReal("score", double(random() % 7));
                }
            }
        });
        for (std::size_t index = 0; index < monitors.size(); ++index) {
            SCOPED_TRACE("round " + std::to_string(round) + ", fetch " + std::to_string(index));
            EXPECT_EQ(rows(monitors[index]->objects()), rows(stack->mainContext().fetchAll(fetches[index])));
        }
        if (HasFailure())
            break;
    }
}

TEST_F(MonitorTest, ObserversHearChangesAndRefetches)
{
    auto monitor = ListMonitor<Item>::make(stack, From<Item>().where(Where::equal("title", std::string("x"))));
    auto recorder = std::make_shared<Recorder>();
    monitor->addObserver(recorder);
    EXPECT_EQ(monitor->numberOfObjects(), 0u);

    stack->performSynchronous([](Transaction& transaction) { transaction.create<Item>()->setString("title", "other"); });
    EXPECT_TRUE(recorder->taken().empty());

    auto made = stack->performSynchronous([](Transaction& transaction) {
        auto item = transaction.create<Item>();
        item->setString("title", "x");
        return item;
    });
    EXPECT_EQ(recorder->taken(), (std::vector<std::string> { "willChange", "didChange" }));
    ASSERT_EQ(monitor->numberOfObjects(), 1u);
    EXPECT_EQ(monitor->objectAt(0), stack->mainContext().fetchExisting(made));

    monitor->refetch(From<Item>());
    EXPECT_EQ(recorder->taken(), (std::vector<std::string> { "willRefetch", "didRefetch" }));
    EXPECT_EQ(monitor->numberOfObjects(), 2u);

    auto objectMonitor = ObjectMonitor<Item>::make(stack, made);
    objectMonitor->addObserver(recorder);
    stack->performSynchronous([&](Transaction& transaction) { transaction.edit(made)->setInteger("rank", 1); });
    EXPECT_EQ(recorder->taken(), (std::vector<std::string> { "willChange", "didChange", "willUpdate", "didUpdate rank" }));
    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(made); });
    EXPECT_EQ(recorder->taken(), (std::vector<std::string> { "willChange", "didChange", "didDelete" }));
    EXPECT_EQ(monitor->numberOfObjects(), 1u);
}

}}
