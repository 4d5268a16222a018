#include "Integration/Operation/AsynchronousOperation.hpp"

#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace { namespace TAVRO_TEST_FILE {

using namespace integration;
using namespace std::chrono_literals;

class Probe final : public AsynchronousOperation {
public:
    static std::shared_ptr<Probe> make()
    {
        auto probe = std::shared_ptr<Probe>(new Probe());
        probe->addObserver([weak = std::weak_ptr<Probe>(probe)](platform::foundation::Operation&, std::string_view key, bool isPrior) {
            if (isPrior || (key != "isExecuting" && key != "isFinished" && key != "isIdle"))
                return;
            if (auto probe = weak.lock())
                probe->record(std::string(key));
        });
        return probe;
    }

    void record(std::string event)
    {
        std::lock_guard guard(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> recorded()
    {
        std::lock_guard guard(mutex);
        return events;
    }

    using AsynchronousOperation::state;

protected:
    void main() override { record("main"); }
    void willStart() override { record("willStart"); }
    void willCancel() override { record("willCancel"); }
    void didFinish() override { record("didFinish"); }

private:
    Probe() = default;
    std::mutex mutex;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(AsynchronousOperation, StartAndFinishAnnounceExecutingThenFinished)
{
    auto probe = Probe::make();
    EXPECT_TRUE(probe->isAsynchronous());
    probe->start();
    EXPECT_EQ(probe->recorded(), (Events { "willStart", "isExecuting", "main" }));
    EXPECT_TRUE(probe->isExecuting());
    int blocks = 0;
    probe->finish([&] {
        ++blocks;
        EXPECT_TRUE(probe->isExecuting());
        probe->record("block");
    });
    probe->finish([&] { ++blocks; });
    probe->cancel([&] { ++blocks; });
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(probe->recorded(), (Events { "willStart", "isExecuting", "main", "block", "isExecuting", "isFinished", "didFinish" }));
    EXPECT_TRUE(probe->isFinished());
    EXPECT_FALSE(probe->isExecuting());
}

TEST(AsynchronousOperation, CancelWhileExecutingKeepsItExecutingUntilFinished)
{
    auto probe = Probe::make();
    probe->start();
    probe->cancel();
    EXPECT_TRUE(probe->isCancelled());
    EXPECT_TRUE(probe->isExecuting());
    EXPECT_FALSE(probe->isFinished());
    probe->finish();
    EXPECT_TRUE(probe->isFinished());
    EXPECT_EQ(probe->recorded(), (Events { "willStart", "isExecuting", "main", "willCancel", "isExecuting", "isFinished", "didFinish" }));
}

TEST(AsynchronousOperation, CancelledBeforeQueueingOnlyFinishes)
{
    auto probe = Probe::make();
    probe->cancel();
    EXPECT_EQ(probe->recorded(), (Events { "willCancel" }));
    auto queue = platform::foundation::OperationQueue::make();
    queue->addOperation(probe);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
    // The hook follows the notification the queue waits for.
    ASSERT_TRUE(support::pumpUntil([&] { return probe->recorded().size() == 3; }, 60s));
    EXPECT_EQ(probe->recorded(), (Events { "willCancel", "isFinished", "didFinish" }));
}

TEST(AsynchronousOperation, QueuedOperationsCountUntilFinished)
{
    auto probe = Probe::make();
    auto queue = platform::foundation::OperationQueue::make();
    queue->addOperation(probe);
    ASSERT_TRUE(support::pumpUntil([&] { return probe->isExecuting(); }, 60s));
    EXPECT_EQ(queue->operationCount(), 1u);
    probe->finish();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(AsynchronousOperation, TheIntegrationQueueIsOneObjectUntilReplaced)
{
    auto queue = integrationQueue();
    EXPECT_EQ(integrationQueue(), queue);
    auto replacement = platform::foundation::OperationQueue::make();
    setIntegrationQueue(replacement);
    EXPECT_EQ(integrationQueue(), replacement);
    setIntegrationQueue(queue);
}

}}
