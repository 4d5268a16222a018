#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Model.hpp"
#include "Platform/Foundation/MainQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using platform::store::From;
using platform::store::Transaction;

using Item = persist::Media;

struct TaskFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CreateTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        stack = DataStack::mainStack();
        stack->addStorageAndWait(DataStack::mainStore(folder.file("Main.sqlite")));
    }

    std::int64_t count() { return stack->mainContext().fetchCount(From<Item>()); }

    support::TemporaryDirectory folder;
    std::shared_ptr<platform::store::DataStack> stack;
};

TEST_F(CreateTest, AsynchronousSuccessGivesTheMainContextObject)
{
    std::shared_ptr<Item> created;
    DataStack::create<Item>(
        *stack,
        [](Transaction& transaction) {
            auto item = transaction.create<Item>();
            item->setString("exportURL", "file:///tmp/a.gif");
            return item;
        },
        [&](std::shared_ptr<Item> item) {
            EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
            created = item;
        },
        [](std::exception_ptr) { ADD_FAILURE() << "failure"; });
    ASSERT_TRUE(support::pumpUntil([&] { return created != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(created, stack->mainContext().fetchOne(From<Item>()));
    EXPECT_EQ(created->string("exportURL"), "file:///tmp/a.gif");

    auto synchronous = DataStack::create<Item>(*stack, [](Transaction& transaction) { return transaction.create<Item>(); });
    EXPECT_EQ(synchronous, stack->mainContext().fetchExisting(synchronous));
    EXPECT_EQ(count(), 2);
}

TEST_F(CreateTest, FailuresReachTheCaller)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Item>(Transaction&)> task;
        bool isTaskError;
    };
    const Case cases[] = {
        { "task throws", [](Transaction& transaction) -> std::shared_ptr<Item> {
             transaction.create<Item>();
             throw TaskFailure("stop");
         },
            true },
        { "object deleted", [](Transaction& transaction) {
             auto item = transaction.create<Item>();
             transaction.deleteObject(item);
             return item;
         },
            false },
        { "no object", [](Transaction&) { return std::shared_ptr<Item>(); }, false },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::exception_ptr failure;
        DataStack::create<Item>(*stack, entry.task, [](std::shared_ptr<Item>) { ADD_FAILURE() << "success"; },
            [&](std::exception_ptr error) { failure = error; });
        ASSERT_TRUE(support::pumpUntil([&] { return failure != nullptr; }, std::chrono::seconds(60)));
        try {
            std::rethrow_exception(failure);
        } catch (const TaskFailure& error) {
            EXPECT_TRUE(entry.isTaskError);
        } catch (const ModelError& error) {
            EXPECT_FALSE(entry.isTaskError);
            EXPECT_EQ(error, ModelError(ModelError::Kind::cannotCreate));
        }
        if (entry.isTaskError)
            EXPECT_THROW(DataStack::create<Item>(*stack, entry.task), TaskFailure);
        else
            EXPECT_THROW(DataStack::create<Item>(*stack, entry.task), ModelError);
        EXPECT_EQ(count(), 0);
    }
}

}}
