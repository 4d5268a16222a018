#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Observer/ReactiveListObserver.hpp"
#include "Persist/Observer/ReactiveObjectObserver.hpp"
#include "Platform/Foundation/MainQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using platform::reactive::Unit;
using platform::store::From;
using platform::store::Transaction;

class ReactiveObserverTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        stack = DataStack::mainStack();
        stack->addStorageAndWait(DataStack::mainStore(folder.file("Main.sqlite")));
        platform::store::DataStack::setDefaultStack(stack);
    }

    void TearDown() override { platform::store::DataStack::setDefaultStack(nullptr); }

    std::shared_ptr<Media> insertAsynchronously()
    {
        std::shared_ptr<Media> made;
        DataStack::create<Media>(*stack, [](Transaction& transaction) { return transaction.create<Media>(); },
            [&](std::shared_ptr<Media> media) { made = media; }, [](std::exception_ptr) { ADD_FAILURE() << "failure"; });
        EXPECT_TRUE(support::pumpUntil([&] { return made != nullptr; }, std::chrono::seconds(60)));
        return made;
    }

    support::TemporaryDirectory folder;
    std::shared_ptr<platform::store::DataStack> stack;
};

TEST_F(ReactiveObserverTest, ListObserverSendsChangesRefetchesAndTheObjects)
{
    auto observer = ReactiveListObserver<Media>::make();
    EXPECT_TRUE(observer->objects().empty());
    EXPECT_EQ(observer->numberOfRows(), 0u);

    std::vector<std::string> events;
    std::vector<std::size_t> sizes;
    auto a = observer->willChange().observeValues([&](const Unit&) { events.push_back("willChange"); });
    auto b = observer->didChange().observeValues([&](const Unit&) { events.push_back("didChange"); });
    auto c = observer->willRefetch().observeValues([&](const Unit&) { events.push_back("willRefetch"); });
    auto d = observer->didRefetch().observeValues([&](const Unit&) { events.push_back("didRefetch"); });
    auto property = observer->objectsProperty();
    auto e = property->producer().startWithValues([&](const std::vector<std::shared_ptr<Media>>& objects) {
        EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
        events.push_back("objects");
        sizes.push_back(objects.size());
    });
    EXPECT_EQ(sizes, std::vector<std::size_t> { 0 });

    auto media = insertAsynchronously();
    EXPECT_EQ(events, (std::vector<std::string> { "objects", "willChange", "didChange", "objects" }));
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 0, 1 }));
    EXPECT_EQ(observer->objectValue(0), media);

    events.clear();
    observer->listMonitor()->refetch(From<Media>().where(platform::store::Where::isNull("codecRaw")));
    EXPECT_EQ(events, (std::vector<std::string> { "willRefetch", "didRefetch", "objects" }));
    EXPECT_EQ(sizes.back(), 1u);
}

TEST_F(ReactiveObserverTest, ObjectObserverSendsUpdatesAndDeletion)
{
    auto media = insertAsynchronously();
    auto observer = ReactiveObjectObserver<Media>::make(media);
    std::vector<std::string> events;
    auto a = observer->willChange().observeValues([&](const Unit&) { events.push_back("willChange"); });
    auto b = observer->didChange().observeValues([&](const Unit&) { events.push_back("didChange"); });
    auto c = observer->didDelete().observeValues([&](const Unit&) { events.push_back("didDelete"); });
    stack->performSynchronous([&](Transaction& transaction) { transaction.edit(media)->setDuration(3); });
    EXPECT_EQ(events, (std::vector<std::string> { "willChange", "didChange" }));
    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(media); });
    EXPECT_EQ(events, (std::vector<std::string> { "willChange", "didChange", "didDelete" }));
}

TEST_F(ReactiveObserverTest, ListObserverWithoutMonitorListsAllOfItsEntity)
{
    stack->performSynchronous([](Transaction& transaction) {
        transaction.create<Integration>();
        transaction.create<Integration>();
        transaction.create<Media>();
    });
    auto observer = ReactiveListObserver<Integration>::make();
    EXPECT_EQ(observer->numberOfRows(), 2u);
    EXPECT_EQ(observer->listMonitor()->request().entity, "Integration");
}

}}
