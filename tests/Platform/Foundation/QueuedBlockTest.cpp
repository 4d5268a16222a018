#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;
using namespace std::chrono_literals;

// Posts a block that throws "probe failed" to one kind of queue (labelled "Probe"
// where a label can be given), then waits long enough for the block to run (the
// process dies before).
struct QueueKind {
    const char* label;
    std::function<void()> postThrowingBlock;
};

[[noreturn]] void throwProbe()
{
    throw std::runtime_error("probe failed");
}

void waitForTheBlock()
{
    Semaphore never;
    (void)never.wait(5s);
}

const QueueKind queueKinds[] = {
    { "Probe", [] {
         auto pool = ThreadPool::make(1, "Probe");
         pool->post([] { throwProbe(); });
         waitForTheBlock();
     } },
    { "Probe", [] {
         auto queue = SerialQueue::make("Probe");
         queue->async([] { throwProbe(); });
         waitForTheBlock();
     } },
    { "main queue", [] {
         support::EventLoop::application();
         MainQueue::async([] { throwProbe(); });
         support::EventLoop::pumpUntil([] { return false; }, 60s);
     } },
    { "Probe", [] {
         auto queue = OperationQueue::make();
         queue->setName("Probe");
         queue->addOperation([] { throwProbe(); });
         waitForTheBlock();
     } },
};

TEST(QueuedBlockDeathTest, AThrowingBlockStopsWithTheQueueLabelAndTheError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& kind : queueKinds) {
        SCOPED_TRACE(testing::Message() << "queue kind " << (&kind - queueKinds));
        auto expected = std::string("A block on queue \"") + kind.label + "\" threw: probe failed";
        EXPECT_DEATH(kind.postThrowingBlock(), expected);
    }
}

TEST(QueuedBlock, ASyncBlockThatThrowsReachesItsCallerAndFreesTheQueue)
{
    auto queue = SerialQueue::make("sync");
    EXPECT_THROW(queue->sync([] { throwProbe(); }), std::runtime_error);
    Semaphore ran;
    queue->async([&] { ran.signal(); });
    EXPECT_TRUE(ran.wait(5s));
    bool ranInSync = false;
    queue->sync([&] { ranInSync = true; });
    EXPECT_TRUE(ranInSync);
}

}}
