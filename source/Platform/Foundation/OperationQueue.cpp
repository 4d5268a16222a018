#include "Platform/Foundation/OperationQueue.hpp"

#include "Platform/Foundation/QueuedBlock.hpp"
#include "Platform/Foundation/RingQueue.hpp"

#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <pthread.h>

namespace platform::foundation {

namespace {

// The threads that run operations: one more is made whenever every existing one
// is busy, and one that stays idle for a while ends. Operations may block (on a
// semaphore, on a request), so they get threads of their own rather than the
// fixed pool of the serial queues.
class OperationThreads {
public:
    static OperationThreads& shared()
    {
        // Leaked on purpose, like its detached threads.
        static auto* threads = new OperationThreads();
        return *threads;
    }

    // Runs the operation's start on a thread of its own; the operation and the
    // label go in as they are, so handing one over allocates nothing once warm.
    void run(std::shared_ptr<Operation> operation, std::string label)
    {
        std::unique_lock guard(m_mutex);
        ++m_unfinished;
        m_blocks.push(Task {std::move(operation), std::move(label)});
        if (m_idle >= m_blocks.size()) {
            m_wake.notify_one();
            return;
        }
        guard.unlock();
        std::thread([this] { work(); }).detach();
    }

    std::size_t unfinishedCount()
    {
        std::lock_guard guard(m_mutex);
        return m_unfinished;
    }

    bool waitUntilAllEnd(std::chrono::nanoseconds timeout)
    {
        std::unique_lock guard(m_mutex);
        return m_allDone.wait_for(guard, timeout, [&] { return m_unfinished == 0; });
    }

private:
    void work()
    {
        pthread_setname_np(pthread_self(), "tavro-operation");
        std::unique_lock guard(m_mutex);
        for (;;) {
            if (!m_blocks.empty()) {
                auto task = m_blocks.pop();
                guard.unlock();
                runQueuedBlock(task.label, [&] { task.operation->start(); });
                task.operation = nullptr;
                guard.lock();
                if (--m_unfinished == 0)
                    m_allDone.notify_all();
                continue;
            }
            ++m_idle;
            bool woken = m_wake.wait_for(guard, std::chrono::seconds(10), [&] { return !m_blocks.empty(); });
            --m_idle;
            if (!woken)
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_allDone;
    // Handed over and not yet returned from their start.
    std::size_t m_unfinished = 0;
    struct Task {
        std::shared_ptr<Operation> operation;
        std::string label;
    };

    RingQueue<Task> m_blocks;
    std::size_t m_idle = 0;
};

}

std::size_t OperationQueue::runningOperationCount()
{
    return OperationThreads::shared().unfinishedCount();
}

bool OperationQueue::waitUntilRunningOperationsEnd(std::chrono::nanoseconds timeout)
{
    return OperationThreads::shared().waitUntilAllEnd(timeout);
}

std::shared_ptr<OperationQueue> OperationQueue::make()
{
    return std::shared_ptr<OperationQueue>(new OperationQueue());
}

OperationQueue::~OperationQueue() = default;

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    if (operation->isFinished() || operation->m_isEnqueued.exchange(true))
        sturdel::fatal("An operation was added to a queue twice, or after it had finished.");
    // The operation holds the queue while it is in it, and tells it of its changes;
    // that ends when it finishes.
    {
        std::lock_guard guard(operation->m_mutex);
        operation->m_queue = shared_from_this();
    }
    {
        std::lock_guard guard(m_mutex);
        m_entries.push_back(Entry { operation, m_nextSequence++, false });
    }
    // It may have finished on its own between the observation and the entry.
    if (operation->isFinished())
        finished(*operation);
    startReady();
}

std::shared_ptr<BlockOperation> OperationQueue::addOperation(Block block)
{
    auto operation = BlockOperation::make(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished)
{
    for (const auto& operation : operations)
        addOperation(operation);
    if (waitUntilFinished) {
        for (const auto& operation : operations) {
            if (operation)
                operation->waitUntilFinished();
        }
    }
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.push_back(entry.operation);
    return result;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard guard(m_mutex);
    return m_entries.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(m_mutex);
    return m_maxConcurrentOperationCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard guard(m_mutex);
        m_maxConcurrentOperationCount = count;
    }
    startReady();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard guard(m_mutex);
    return m_isSuspended;
}

void OperationQueue::setSuspended(bool isSuspended)
{
    {
        std::lock_guard guard(m_mutex);
        m_isSuspended = isSuspended;
    }
    startReady();
}

QualityOfService OperationQueue::qualityOfService() const
{
    std::lock_guard guard(m_mutex);
    return m_qualityOfService;
}

void OperationQueue::setQualityOfService(QualityOfService quality)
{
    std::lock_guard guard(m_mutex);
    m_qualityOfService = quality;
}

std::string OperationQueue::name() const
{
    std::lock_guard guard(m_mutex);
    return m_name;
}

void OperationQueue::setName(std::string name)
{
    std::lock_guard guard(m_mutex);
    m_name = std::move(name);
}

void OperationQueue::cancelAllOperations()
{
    for (const auto& operation : operations())
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock guard(m_mutex);
    m_emptied.wait(guard, [&] { return m_entries.empty(); });
}

void OperationQueue::observe(Operation& operation, std::string_view key)
{
    if (key == "isFinished") {
        if (operation.isFinished())
            finished(operation);
    } else if (key == "isReady") {
        startReady();
    }
}

void OperationQueue::finished(Operation& operation)
{
    std::shared_ptr<Operation> kept; // released only after the lock
    {
        std::lock_guard guard(m_mutex);
        auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const Entry& entry) { return entry.operation.get() == &operation; });
        if (entry == m_entries.end())
            return;
        if (entry->isStarted)
            --m_running;
        kept = std::move(entry->operation);
        m_entries.erase(entry);
        if (m_entries.empty())
            m_emptied.notify_all();
    }
    std::shared_ptr<OperationQueue> released; // this queue, perhaps: let go after the operation's lock
    {
        std::lock_guard guard(operation.m_mutex);
        released = std::move(operation.m_queue);
    }
    startReady();
}

int OperationQueue::limit() const
{
    if (m_maxConcurrentOperationCount < 0)
        return unboundedLimit;
    return m_maxConcurrentOperationCount;
}

void OperationQueue::startReady()
{
    // Started a few at a time, so that no list is made for them.
    constexpr std::size_t batch = 4;
    std::array<std::shared_ptr<Operation>, batch> starting;
    std::size_t count = 0;
    bool more = false;
    {
        std::lock_guard guard(m_mutex);
        while (!m_isSuspended && m_running < limit()) {
            if (count == batch) {
                more = true;
                break;
            }
            Entry* best = nullptr;
            for (auto& entry : m_entries) {
                if (entry.isStarted || !entry.operation->isReady())
                    continue;
                if (!best || entry.operation->queuePriority() > best->operation->queuePriority())
                    best = &entry;
            }
            if (!best)
                break;
            best->isStarted = true;
            ++m_running;
            starting[count++] = best->operation;
        }
    }
    if (count == 0)
        return;
    auto label = name();
    if (label.empty())
        label = "operation queue";
    for (std::size_t index = 0; index < count; ++index)
        OperationThreads::shared().run(std::move(starting[index]), label);
    if (more)
        startReady();
}

}
