#include "Platform/Foundation/OperationQueue.hpp"

#include "Platform/Foundation/Semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;
using namespace std::chrono_literals;

// Waits for a condition changed by other threads, with a bound.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 2min)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// An operation whose work ends later, when the test says so, like a request
// waiting for an answer.
class LaterOperation final : public Operation {
public:
    static std::shared_ptr<LaterOperation> make() { return std::shared_ptr<LaterOperation>(new LaterOperation()); }

    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return m_state == 1; }
    bool isFinished() const override { return m_state == 2; }

    void start() override
    {
        if (isCancelled()) {
            setState(2);
            return;
        }
        setState(1);
        started = true;
    }

    void finish() { setState(2); }

    std::atomic<bool> started = false;

private:
    LaterOperation() = default;

    void setState(int state)
    {
        int old = m_state;
        if (old == state)
            return;
        if (old == 1)
            willChangeValue("isExecuting");
        willChangeValue(state == 1 ? "isExecuting" : "isFinished");
        m_state = state;
        if (old == 1)
            didChangeValue("isExecuting");
        didChangeValue(state == 1 ? "isExecuting" : "isFinished");
    }

    std::atomic<int> m_state = 0;
};

TEST(OperationQueue, NeverRunsMoreThanTheMaximumAtOnce)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(2);
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 2);
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    std::atomic<int> done = 0;
    Semaphore gate;
    constexpr int count = 12;
    for (int index = 0; index < count; ++index) {
        queue->addOperation([&] {
            int now = ++running;
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) { }
            gate.wait();
            --running;
            ++done;
        });
    }
    ASSERT_TRUE(eventually([&] { return running == 2; }));
    EXPECT_EQ(queue->operationCount(), std::size_t(count));
    for (int index = 0; index < count; ++index)
        gate.signal();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, count);
    EXPECT_EQ(most, 2);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueue, CountsAnAsynchronousOperationUntilItsIsFinished)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    auto first = LaterOperation::make();
    auto second = LaterOperation::make();
    queue->addOperation(first);
    queue->addOperation(second);
    ASSERT_TRUE(eventually([&] { return first->isExecuting(); }));
    // `start()` has returned long ago, yet the operation still counts and holds its slot.
    EXPECT_EQ(queue->operationCount(), 2u);
    EXPECT_FALSE(second->started);

    std::thread([&] { first->finish(); }).join();
    ASSERT_TRUE(eventually([&] { return second->isExecuting(); }));
    EXPECT_EQ(queue->operationCount(), 1u);
    EXPECT_EQ(queue->operations(), (std::vector<std::shared_ptr<Operation>> { second }));
    second->finish();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
}

// What a process waits for before it exits: every queue's operations still inside
// their start, even those of a queue nobody holds any more.
TEST(OperationQueue, TheProcessCanWaitForOperationsStillRunning)
{
    std::mutex gate;
    std::unique_lock closed(gate);
    std::atomic<bool> entered {false};
    OperationQueue::make()->addOperation([&] {
        entered = true;
        std::lock_guard pass(gate);
    });
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    EXPECT_GE(OperationQueue::runningOperationCount(), 1u);
    EXPECT_FALSE(OperationQueue::waitUntilRunningOperationsEnd(std::chrono::milliseconds(10)));
    closed.unlock();
    EXPECT_TRUE(OperationQueue::waitUntilRunningOperationsEnd(std::chrono::minutes(1)));
    EXPECT_EQ(OperationQueue::runningOperationCount(), 0u);
}

TEST(OperationQueue, ACancelledWaitingOperationFinishesWithoutRunning)
{
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    std::atomic<bool> ran = false;
    auto operation = queue->addOperation([&] { ran = true; });
    std::vector<std::string> keys;
    std::mutex mutex;
    operation->addObserver([&](Operation&, std::string_view key, bool isPrior) {
        std::lock_guard guard(mutex);
        keys.push_back(std::string(isPrior ? "will " : "did ") + std::string(key));
    });
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(queue->operationCount(), 1u);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(operation->isFinished());
    // Observers are called one after the other: ours may come after the queue's.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard guard(mutex);
        return keys.size() == 6;
    }));
    std::lock_guard guard(mutex);
    EXPECT_EQ(keys, (std::vector<std::string> { "will isCancelled", "did isCancelled", "will isReady", "did isReady",
                                                "will isFinished", "did isFinished" }));
}

TEST(OperationQueue, SynchronousOperationAnnouncesExecutingThenFinished)
{
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    std::vector<std::string> keys;
    std::mutex mutex;
    bool wasExecutingInMain = false;
    std::shared_ptr<BlockOperation> operation;
    operation = queue->addOperation([&] { wasExecutingInMain = operation->isExecuting(); });
    operation->addObserver([&](Operation&, std::string_view key, bool isPrior) {
        std::lock_guard guard(mutex);
        keys.push_back(std::string(isPrior ? "will " : "did ") + std::string(key));
    });
    queue->setSuspended(false);
    operation->waitUntilFinished();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(wasExecutingInMain);
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(eventually([&] {
        std::lock_guard guard(mutex);
        return keys.size() == 6;
    }));
    std::lock_guard guard(mutex);
    EXPECT_EQ(keys, (std::vector<std::string> { "will isExecuting", "did isExecuting", "will isExecuting",
                                                "will isFinished", "did isExecuting", "did isFinished" }));
}

TEST(OperationQueue, ReadyOperationsStartByPriorityThenAge)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    std::vector<std::string> order; // one operation at a time: no lock needed
    struct Case {
        std::string name;
        QueuePriority priority;
    };
    std::vector<Case> cases { { "low", QueuePriority::low }, { "normal 1", QueuePriority::normal },
                              { "very high", QueuePriority::veryHigh }, { "normal 2", QueuePriority::normal },
                              { "high", QueuePriority::high }, { "very low", QueuePriority::veryLow } };
    for (const auto& test : cases) {
        auto operation = BlockOperation::make([&order, name = test.name] { order.push_back(name); });
        operation->setQueuePriority(test.priority);
        queue->addOperation(operation);
    }
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<std::string> { "very high", "high", "normal 1", "normal 2", "low", "very low" }));
}

TEST(OperationQueue, BlockingOperationsGetThreadsOfTheirOwn)
{
    auto queue = OperationQueue::make();
    constexpr int count = 40;
    std::atomic<int> arrived = 0;
    for (int index = 0; index < count; ++index) {
        queue->addOperation([&] {
            ++arrived;
            // Every one waits for all the others: only possible when all run at once.
            eventually([&] { return arrived == count; });
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(arrived, count);
}

TEST(OperationQueue, CancelAllAndWaitingForAddedOperations)
{
    auto queue = OperationQueue::make();
    queue->setName("work");
    queue->setQualityOfService(QualityOfService::userInitiated);
    EXPECT_EQ(queue->name(), "work");
    EXPECT_EQ(queue->qualityOfService(), QualityOfService::userInitiated);

    std::atomic<int> ran = 0;
    std::vector<std::shared_ptr<Operation>> operations;
    for (int index = 0; index < 5; ++index)
        operations.push_back(BlockOperation::make([&] { ++ran; }));
    queue->addOperations(operations, true);
    EXPECT_EQ(ran, 5);
    for (const auto& operation : operations)
        EXPECT_TRUE(operation->isFinished());

    queue->setSuspended(true);
    auto waiting = LaterOperation::make();
    queue->addOperation(waiting);
    queue->addOperation([&] { ++ran; });
    queue->cancelAllOperations();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 5);
    EXPECT_FALSE(waiting->started);
    EXPECT_TRUE(waiting->isFinished());
}

TEST(OperationQueue, CancellingARunningAsynchronousOperationLeavesItRunning)
{
    auto queue = OperationQueue::make();
    auto operation = LaterOperation::make();
    queue->addOperation(operation);
    ASSERT_TRUE(eventually([&] { return operation->isExecuting(); }));
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_EQ(queue->operationCount(), 1u);
    operation->finish();
    queue->waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueDeathTest, AddingAnOperationTwiceIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({
        auto queue = OperationQueue::make();
        queue->setSuspended(true);
        auto operation = BlockOperation::make([] { });
        queue->addOperation(operation);
        queue->addOperation(operation);
    }, "An operation was added to a queue twice, or after it had finished.");
}

TEST(Operation, StartedDirectlyRunsOnTheCallerOnce)
{
    int runs = 0;
    auto operation = BlockOperation::make([&] { ++runs; });
    operation->setName("direct");
    operation->setQualityOfService(QualityOfService::utility);
    EXPECT_TRUE(operation->isReady());
    operation->start();
    operation->start();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->name(), "direct");
    EXPECT_EQ(operation->qualityOfService(), QualityOfService::utility);
    operation->waitUntilFinished();
}

TEST(OperationQueue, WorkAddedRunsEvenWhenTheQueueIsLetGo)
{
    Semaphore done;
    std::weak_ptr<OperationQueue> weak;
    {
        auto queue = OperationQueue::make();
        weak = queue;
        queue->setMaxConcurrentOperationCount(1);
        for (int index = 0; index < 3; ++index)
            queue->addOperation([&] { done.signal(); });
    }
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE(done.wait(10s));
    // Once empty, nothing holds it any more.
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

TEST(OperationDependencies, AnOperationWaitsForItsDependencyWhateverItsPriority)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    std::mutex mutex;
    std::vector<char> order;
    auto record = [&](char name) {
        std::lock_guard guard(mutex);
        order.push_back(name);
    };
    auto a = BlockOperation::make([&] { record('A'); });
    a->setQueuePriority(QueuePriority::low);
    auto b = BlockOperation::make([&] { record('B'); });
    b->setQueuePriority(QueuePriority::veryHigh);
    b->addDependency(a);
    b->addDependency(a); // once only
    EXPECT_EQ(b->dependencies(), std::vector<std::shared_ptr<Operation>> { a });
    EXPECT_FALSE(b->isReady());
    queue->addOperation(b);
    queue->addOperation(a);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<char> { 'A', 'B' }));
    EXPECT_TRUE(b->isReady());
}

TEST(OperationDependencies, RemovingTheDependencyLetsTheOperationStartAtOnce)
{
    auto queue = OperationQueue::make();
    auto blocker = LaterOperation::make();
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto b = BlockOperation::make([started] { *started = true; });
    b->addDependency(blocker);
    queue->addOperation(b);
    EXPECT_FALSE(eventually([&] { return started->load(); }, 50ms));
    b->removeDependency(blocker);
    EXPECT_TRUE(b->dependencies().empty());
    EXPECT_TRUE(eventually([&] { return started->load(); }));
    queue->waitUntilAllOperationsAreFinished();
}

TEST(OperationDependencies, ACancelledDependencyCountsOnceItHasFinished)
{
    auto blocker = LaterOperation::make();
    auto queue = OperationQueue::make();
    auto dependant = BlockOperation::make([] { });
    dependant->addDependency(blocker);
    queue->addOperation(blocker);
    ASSERT_TRUE(eventually([&] { return blocker->started.load(); }));
    blocker->cancel();
    EXPECT_FALSE(dependant->isReady()); // cancelled but still running
    blocker->finish();
    EXPECT_TRUE(dependant->isReady());
    // A dependency that finished before it was added does not hold anything up.
    auto later = BlockOperation::make([] { });
    later->addDependency(blocker);
    EXPECT_TRUE(later->isReady());
    queue->waitUntilAllOperationsAreFinished();
}

TEST(OperationDependencies, ChainsFinishInChainOrder)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(4);
    constexpr int chains = 1000;
    std::vector<std::atomic<int>> steps(chains);
    std::atomic<int> outOfOrder = 0;
    std::vector<std::shared_ptr<Operation>> all;
    for (int chain = 0; chain < chains; ++chain) {
        std::shared_ptr<Operation> previous;
        for (int step = 0; step < 3; ++step) {
            auto operation = BlockOperation::make([&, chain, step] {
                if (steps[chain].fetch_add(1) != step)
                    ++outOfOrder;
            });
            if (previous)
                operation->addDependency(previous);
            previous = operation;
            all.push_back(operation);
        }
    }
    // Added last step first, so the queue's own order would run them backwards.
    for (auto operation = all.rbegin(); operation != all.rend(); ++operation)
        queue->addOperation(*operation);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(outOfOrder.load(), 0);
    for (const auto& count : steps)
        EXPECT_EQ(count.load(), 3);
}

}}
