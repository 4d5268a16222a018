#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/StoreError.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include "Platform/Store/RawSQLite.hpp"
#include "Platform/Store/TestModel.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::store;
using namespace storetest;

unsigned mode(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

StoreError::Kind addFailure(const std::string& file, bool recreate = false, ModelChain chain = testChain())
{
    auto stack = DataStack::make(std::move(chain));
    try {
        stack->addStorageAndWait(SQLiteStore { file, { recreate } });
    } catch (const StoreError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the store was added";
    return StoreError::Kind::storeNotAdded;
}

class DataStackTest : public support::EventLoopTest { };

TEST_F(DataStackTest, NewStoreIsPrivateWalAndStampedAtTheLastVersion)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Data/Main.sqlite");
    auto stack = DataStack::make(testChain());
    bool completed = false;
    stack->addStorage(SQLiteStore { file }, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
        completed = true;
    });
    ASSERT_TRUE(support::pumpUntil([&] { return completed; }, std::chrono::seconds(60)));

    EXPECT_EQ(mode(folder.file("Data")), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(file + "-wal"), 0600u);
    EXPECT_EQ(mode(file + "-shm"), 0600u);

    RawSQLite raw(file);
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.scalar("PRAGMA application_id"), std::to_string(0x54617632));
    EXPECT_EQ(raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'version'"), "2");
    EXPECT_EQ(raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'model'"), "test");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'Item_owner'"), "1");
}

TEST_F(DataStackTest, CurrentStoreOpensAgainWithItsRows)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    {
        auto stack = DataStack::make(testChain());
        stack->addStorageAndWait(SQLiteStore { file });
        stack->performSynchronous([](Transaction& transaction) { transaction.create<Item>()->setString("title", "kept"); });
    }
    auto stack = DataStack::make(testChain());
    stack->addStorageAndWait(SQLiteStore { file });
    auto items = stack->mainContext().fetchAll(From<Item>());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->string("title"), "kept");
}

TEST_F(DataStackTest, FilesThatDoNotMatchTheChainAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(RawSQLite&)> prepare;
        StoreError::Kind expected;
    };
    const Case cases[] = {
        { "foreign database",
            [](RawSQLite& raw) {
                raw.execute("PRAGMA application_id=0; PRAGMA user_version=0; DROP TABLE Note; DROP TABLE Item; DROP TABLE Owner;"
                            "DROP TABLE _StoreMetadata; CREATE TABLE other (x)");
            },
            StoreError::Kind::modelMismatch },
        { "foreign application id", [](RawSQLite& raw) { raw.execute("PRAGMA application_id=5"); }, StoreError::Kind::modelMismatch },
        { "version past the chain",
            [](RawSQLite& raw) {
                raw.execute("UPDATE _StoreMetadata SET value = '3' WHERE key = 'version'; PRAGMA user_version=3");
            },
            StoreError::Kind::modelMismatch },
        { "other model",
            [](RawSQLite& raw) { raw.execute("UPDATE _StoreMetadata SET value = 'else' WHERE key = 'model'"); },
            StoreError::Kind::modelMismatch },
        { "stamps disagree", [](RawSQLite& raw) { raw.execute("PRAGMA user_version=1"); }, StoreError::Kind::modelMismatch },
        { "table off its stamp", [](RawSQLite& raw) { raw.execute("ALTER TABLE Item ADD COLUMN extra TEXT"); }, StoreError::Kind::modelMismatch },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        support::TemporaryDirectory folder;
        auto file = folder.file("Main.sqlite");
        DataStack::make(testChain())->addStorageAndWait(SQLiteStore { file });
        {
            RawSQLite raw(file);
            entry.prepare(raw);
        }
        EXPECT_EQ(addFailure(file), entry.expected);
    }
}

TEST_F(DataStackTest, GarbageFailsWithSQLiteError)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    std::ofstream(file) << std::string(4096, 'x');
    EXPECT_EQ(addFailure(file, true), StoreError::Kind::sqlite);
}

TEST_F(DataStackTest, MismatchWithRecreateMovesTheFileAsideAndStartsEmpty)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    {
        RawSQLite raw(file);
        raw.execute("CREATE TABLE other (x); INSERT INTO other VALUES (42)");
    }
    auto stack = DataStack::make(testChain());
    stack->addStorageAndWait(SQLiteStore { file, { true } });
    EXPECT_EQ(stack->mainContext().fetchCount(From<Item>()), 0);

    std::vector<std::string> aside;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) {
        auto name = entry.path().filename().string();
        if (name.starts_with("Main.sqlite.broken-"))
            aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].size(), std::string("Main.sqlite.broken-yyyyMMdd-HHmmss").size());
    RawSQLite old(folder.file(aside[0]));
    EXPECT_EQ(old.scalar("SELECT x FROM other"), "42");
}

TEST(StoreMoveAside, RenamesTheFileAndItsCompanionsWithoutClashing)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    std::ofstream(file) << "a";
    std::ofstream(file + "-wal") << "b";
    auto first = moveStoreAside(file);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].string().starts_with(file + ".broken-"));
    EXPECT_EQ(first[1].string(), first[0].string() + "-wal");
    EXPECT_FALSE(std::filesystem::exists(file));

    std::ofstream(file) << "c";
    auto second = moveStoreAside(file);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_TRUE(moveStoreAside(file).empty());
}

TEST_F(DataStackTest, EarlierVersionIsMigratedOrLeftAsItWas)
{
    auto chain = testChain();
    ModelChain first { chain.modelName, { chain.versions[0] } };
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    {
        auto old = DataStack::make(first);
        old->addStorageAndWait(SQLiteStore { file });
        old->performSynchronous([](Transaction& transaction) {
            for (auto title : { "a", "b" })
                transaction.createObject(transaction.model().entities[0], nullptr)->setString("title", std::string(title));
        });
    }
    std::vector<std::string> steps;
    auto stack = DataStack::make(chain);
    stack->addStorageAndWait(SQLiteStore { .fileURL = file, .migrationObserver = [&](auto& source, auto& destination, bool isCustom) {
        steps.push_back(source + ">" + destination + (isCustom ? " custom" : " inferred"));
    } });
    EXPECT_EQ(steps, std::vector<std::string> { "1>2 inferred" });
    auto items = stack->mainContext().fetchAll(From<Item>().orderBy(OrderBy::ascending("title")));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->string("title"), "b");
    EXPECT_EQ(items[1]->integer("rank"), 7);
    RawSQLite raw(file);
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "2");
}

TEST_F(DataStackTest, FailedMigrationLeavesTheFileAsItWas)
{
    auto chain = testChain();
    chain.versions[1].entities[0].attributes[0].type = AttributeType::date;
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    {
        auto old = DataStack::make(ModelChain { chain.modelName, { chain.versions[0] } });
        old->addStorageAndWait(SQLiteStore { file });
        old->performSynchronous([](Transaction& transaction) {
            transaction.createObject(transaction.model().entities[0], nullptr)->setString("title", std::string("not a date"));
        });
    }
    {
        RawSQLite raw(file);
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::ifstream before(file, std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(before)), {});
    EXPECT_EQ(addFailure(file, false, chain), StoreError::Kind::migrationFailed);
    {
        RawSQLite raw(file);
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(raw.scalar("PRAGMA user_version"), "1");
        EXPECT_EQ(raw.scalar("SELECT title FROM Item"), "not a date");
    }
    std::ifstream after(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), original);
}

}}
