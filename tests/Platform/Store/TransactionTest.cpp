#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/StoreError.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Store/RawSQLite.hpp"
#include "Platform/Store/TestModel.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::store;
using namespace storetest;

struct TaskFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TransactionTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        file = folder.file("Main.sqlite");
        stack = DataStack::make(testChain());
        stack->addStorageAndWait(SQLiteStore { file });
    }

    std::shared_ptr<Item> makeItem(const std::string& title)
    {
        return stack->performSynchronous([&](Transaction& transaction) {
            auto item = transaction.create<Item>();
            item->setString("title", title);
            return item;
        });
    }

    support::TemporaryDirectory folder;
    std::string file;
    std::shared_ptr<DataStack> stack;
};

TEST_F(TransactionTest, AttributesRoundTripWithTheirDefaults)
{
    auto when = dateFromSeconds(1700000000.25);
    Blob thumbnail(16 * 1024, 0xab);
    auto made = stack->performSynchronous([&](Transaction& transaction) {
        auto item = transaction.create<Item>();
        EXPECT_EQ(item->integer("rank"), 7);
        EXPECT_EQ(item->string("title"), std::nullopt);
        item->setString("title", "a");
        item->setReal("score", 2.5);
        item->setBoolean("flag", true);
        item->setDate("date", when);
        item->setString("link", "file:///tmp/a.gif");
        item->setData("thumbnail", thumbnail);
        return item;
    });
    auto item = stack->mainContext().fetchExisting(made);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->string("title"), "a");
    EXPECT_EQ(item->integer("rank"), 7);
    EXPECT_EQ(item->real("score"), 2.5);
    EXPECT_EQ(item->boolean("flag"), true);
    EXPECT_EQ(item->date("date"), when);
    EXPECT_EQ(item->string("link"), "file:///tmp/a.gif");
    EXPECT_EQ(item->data("thumbnail"), thumbnail);

    RawSQLite raw(file);
    EXPECT_EQ(raw.scalar("SELECT datetime(date, 'unixepoch') FROM Item"), "2023-11-14 22:13:20");
}

TEST_F(TransactionTest, MainContextObjectsAreUniqueAndFollowCommits)
{
    makeItem("first");
    auto& context = stack->mainContext();
    auto fetched = context.fetchOne(From<Item>());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched, context.fetchAll(From<Item>()).front());

    std::vector<std::string> keys;
    auto observation = fetched->changes().observeValues([&](const std::string& key) {
        EXPECT_EQ(fetched->string("title"), "second");
        keys.push_back(key);
    });
    stack->performSynchronous([&](Transaction& transaction) { transaction.edit(fetched)->setString("title", "second"); });
    EXPECT_EQ(keys, std::vector<std::string> { "title" });
    EXPECT_EQ(fetched->string("title"), "second");

    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(fetched); });
    EXPECT_TRUE(fetched->isDeleted());
    EXPECT_EQ(context.fetchExisting(fetched), nullptr);
}

TEST_F(TransactionTest, ThrowingTaskRollsBackAndPassesItsErrorOn)
{
    makeItem("kept");
    try {
        stack->performSynchronous([](Transaction& transaction) {
            transaction.create<Item>()->setString("title", "lost");
            for (auto& item : transaction.fetchAll(From<Item>()))
                item->setString("title", "changed");
            throw TaskFailure("stop");
        });
        FAIL() << "no error";
    } catch (const TaskFailure& error) {
        EXPECT_STREQ(error.what(), "stop");
    }
    auto titles = stack->mainContext().fetchAll(From<Item>());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->string("title"), "kept");

    std::exception_ptr failure;
    bool done = false;
    stack->performAsynchronous([](Transaction& transaction) {
        transaction.create<Item>();
        throw TaskFailure("async");
    },
        [&](std::exception_ptr error) {
            failure = error;
            done = true;
        });
    ASSERT_TRUE(support::pumpUntil([&] { return done; }, std::chrono::seconds(60)));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), TaskFailure);
    EXPECT_EQ(stack->mainContext().fetchCount(From<Item>()), 1);
}

TEST_F(TransactionTest, TaskSeesItsOwnWorkAndEditOfDeletedGivesNone)
{
    auto item = makeItem("gone");
    stack->performSynchronous([&](Transaction& transaction) {
        transaction.create<Item>()->setString("title", "new");
        EXPECT_EQ(transaction.fetchCount(From<Item>().where(Where::equal("title", std::string("new")))), 1);
        transaction.deleteObject(transaction.edit(item));
        EXPECT_EQ(transaction.edit(item), nullptr);
        EXPECT_EQ(transaction.fetchCount(From<Item>()), 1);
    });
    stack->performSynchronous([&](Transaction& transaction) { EXPECT_EQ(transaction.edit(item), nullptr); });
}

TEST_F(TransactionTest, DeleteRulesCascadeAndNullify)
{
    auto ids = stack->performSynchronous([](Transaction& transaction) {
        auto owner = transaction.create<Owner>();
        auto item = transaction.create<Item>();
        item->setRelated("owner", owner);
        for (int index = 0; index < 2; ++index)
            transaction.create<Note>()->setRelated("item", item);
        EXPECT_EQ(owner->relatedMany<Item>("items").size(), 1u);
        EXPECT_EQ(item->relatedMany<Note>("notes").size(), 2u);
        return std::make_pair(owner->objectID(), item->objectID());
    });

    std::shared_ptr<const ChangeSet> seen;
    auto observation = stack->changes().observeValues([&](std::shared_ptr<const ChangeSet> changes) { seen = changes; });
    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(transaction.fetchExisting<Owner>(ids.first)); });
    auto item = stack->mainContext().fetchExisting<Item>(ids.second);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->related("owner"), nullptr);
    ASSERT_TRUE(seen && seen->changes("Item"));
    EXPECT_EQ(seen->changes("Item")->updated.at(ids.second.row), std::set<std::string> { "owner" });

    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(transaction.edit(item)); });
    EXPECT_EQ(stack->mainContext().fetchCount(From<Note>()), 0);
    ASSERT_TRUE(seen->changes("Note"));
    EXPECT_EQ(seen->changes("Note")->deleted.size(), 2u);
}

TEST_F(TransactionTest, FetchesEqualTheSameSelect)
{
    std::mt19937 random(7);
    stack->performSynchronous([&](Transaction& transaction) {
        for (int index = 0; index < 1000; ++index) {
            auto item = transaction.create<Item>();
            item->setInteger("rank", std::int64_t(random() % 20));
            if (random() % 5)
                item->setString("title", "t" + std::to_string(random() % 10));
            item->setReal("score", double(random() % 1000) / 10);
        }
    });
    struct Case {
        const char* name;
        From<Item> fetch;
        std::string where;
        std::string order;
    };
    const Case cases[] = {
        { "all by rank", From<Item>().orderBy(OrderBy::ascending("rank")), "", " ORDER BY rank ASC, id ASC" },
        { "equal, by score descending",
            From<Item>().where(Where::equal("title", std::string("t3"))).orderBy(OrderBy::descending("score")),
            " WHERE title IS 't3'", " ORDER BY score DESC, id ASC" },
        { "not equal and", From<Item>().where(Where::notEqual("title", std::string("t3")) && Where::equal("rank", std::int64_t(4))),
            " WHERE title IS NOT 't3' AND rank IS 4", " ORDER BY id ASC" },
        { "is null, two keys", From<Item>().where(Where::isNull("title")).orderBy(OrderBy::descending("rank")).orderBy(OrderBy::ascending("score")),
            " WHERE title IS NULL", " ORDER BY rank DESC, score ASC, id ASC" },
    };
    RawSQLite raw(file);
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::vector<std::string> expected;
        for (auto& row : raw.rows("SELECT id FROM Item" + entry.where + entry.order))
            expected.push_back(row[0]);
        std::vector<std::string> fetched;
        for (auto& item : stack->mainContext().fetchAll(entry.fetch))
            fetched.push_back(std::to_string(item->objectID().row));
        EXPECT_EQ(fetched, expected);
        EXPECT_EQ(stack->mainContext().fetchCount(entry.fetch), std::int64_t(expected.size()));
        EXPECT_GT(expected.size(), 0u);
    }
}

TEST_F(TransactionTest, UnknownKeysInFetchesAreRefused)
{
    EXPECT_THROW(stack->mainContext().fetchAll(From<Item>().where(Where::equal("title; DROP TABLE Item", std::int64_t(1)))), StoreError);
    EXPECT_THROW(stack->mainContext().fetchAll(From<Item>().orderBy(OrderBy::ascending("notes"))), StoreError);
    EXPECT_EQ(stack->mainContext().fetchCount(From<Item>()), 0);
}

TEST_F(TransactionTest, LazyBinaryIsReadOnFirstAccessOnly)
{
    auto made = stack->performSynchronous([](Transaction& transaction) {
        auto item = transaction.create<Item>();
        item->setData("thumbnail", Blob { 1, 2, 3 });
        return item;
    });
    auto item = stack->mainContext().fetchExisting(made);
    {
        RawSQLite raw(file);
        raw.execute("UPDATE Item SET thumbnail = x'0909'");
    }
    EXPECT_EQ(item->data("thumbnail"), (Blob { 9, 9 }));
    stack->performSynchronous([&](Transaction& transaction) { transaction.edit(item)->setData("thumbnail", Blob { 4 }); });
    EXPECT_EQ(item->data("thumbnail"), (Blob { 4 }));
}

TEST_F(TransactionTest, ALoadedTextIsReadWhereTheObjectKeepsIt)
{
    auto made = stack->performSynchronous([](Transaction& transaction) {
        auto item = transaction.create<Item>();
        item->setString("link", "file:///tmp/a.gif");
        item->setData("thumbnail", Blob { 1, 2, 3 });
        return item;
    });
    auto item = stack->mainContext().fetchExisting(made);
    ASSERT_TRUE(item);
    const std::string* link = item->loadedString("link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(*link, "file:///tmp/a.gif");
    EXPECT_EQ(item->loadedString("link"), link) << "no copy";
    // No text: unset, a number, a binary not read yet.
    EXPECT_EQ(item->loadedString("title"), nullptr);
    EXPECT_EQ(item->loadedString("rank"), nullptr);
    EXPECT_EQ(item->loadedString("thumbnail"), nullptr);
    // A commit that changes it is seen.
    stack->performSynchronous([&](Transaction& transaction) { transaction.edit(item)->setString("link", "file:///tmp/b.gif"); });
    ASSERT_NE(item->loadedString("link"), nullptr);
    EXPECT_EQ(*item->loadedString("link"), "file:///tmp/b.gif");
}

TEST_F(TransactionTest, CommitsReachTheMainThreadInOrder)
{
    std::vector<int> completions;
    std::vector<std::size_t> changeSets;
    auto observation = stack->changes().observeValues([&](std::shared_ptr<const ChangeSet> changes) {
        EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
        changeSets.push_back(changes->changes("Item")->inserted.size());
    });
    for (int index = 1; index <= 5; ++index) {
        stack->performAsynchronous(
            [index](Transaction& transaction) {
                for (int count = 0; count < index; ++count)
                    transaction.create<Item>();
            },
            [&, index](std::exception_ptr error) {
                EXPECT_FALSE(error);
                // Its own change set came just before it, the later ones after.
                EXPECT_EQ(changeSets.size(), std::size_t(index));
                completions.push_back(index);
            });
    }
    makeItem("sixth");
    EXPECT_EQ(changeSets, (std::vector<std::size_t> { 1, 2, 3, 4, 5, 1 }));
    ASSERT_TRUE(support::pumpUntil([&] { return completions.size() == 5; }, std::chrono::seconds(60)));
    EXPECT_EQ(completions, (std::vector<int> { 1, 2, 3, 4, 5 }));
}

TEST_F(TransactionTest, SynchronousFromAnotherThreadReturnsAfterTheMainContextTookIt)
{
    auto item = stack->mainContext().fetchExisting(makeItem("before"));
    bool returned = false;
    std::thread worker([&] {
        stack->performSynchronous([&](Transaction& transaction) { transaction.edit(item)->setString("title", "after"); });
        returned = true;
        auto unsafe = stack->beginUnsafe();
        EXPECT_EQ(unsafe->fetchOne(From<Item>())->string("title"), "after");
    });
    // The worker waits for this thread to take the change.
    EXPECT_TRUE(support::pumpUntil([&] { return item->string("title") == "after"; }, std::chrono::seconds(60)));
    worker.join();
    EXPECT_TRUE(returned);
}

TEST_F(TransactionTest, ValuesAreBoundNeverSpliced)
{
    std::string hostile = "x'); DROP TABLE Item; --";
    makeItem(hostile);
    auto found = stack->mainContext().fetchAll(From<Item>().where(Where::equal("title", hostile)));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->string("title"), hostile);
}

using TransactionDeathTest = TransactionTest;

TEST_F(TransactionDeathTest, SynchronousOnTheStoreQueueAndMainObjectWritesStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(stack->storeQueue()->sync([&] { stack->performSynchronous([](Transaction&) { }); }), "cannot start on the store queue");
    auto item = stack->mainContext().fetchExisting(makeItem("main"));
    EXPECT_DEATH(item->setString("title", "no"), "read-only");
}

}}
