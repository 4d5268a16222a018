#pragma once

#include "Platform/Foundation/Block.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

class OperationQueue;

// The platform's quality-of-service classes, with their raw values. Kept as a
// label on operations and queues; threads are not re-prioritised by it.
enum class QualityOfService : int {
    userInteractive = 0x21,
    userInitiated = 0x19,
    utility = 0x11,
    background = 0x09,
    defaultClass = -1,
};

// Order among the ready operations of one queue: higher first, then oldest first.
enum class QueuePriority : int {
    veryLow = -8,
    low = -4,
    normal = 0,
    high = 4,
    veryHigh = 8,
};

// A unit of work for an `OperationQueue`, in the platform's operation model.
//
// A synchronous operation overrides `main()`; the base `start()` moves it from
// ready to executing to finished around it. An asynchronous operation overrides
// `isAsynchronous`, `isExecuting`, `isFinished` and `start()`, keeps its own state,
// and announces each change of "isExecuting" and "isFinished" with
// `willChangeValue`/`didChangeValue`; its queue counts it as running until it sees
// "isFinished" change with `isFinished()` true.
//
// Any thread. The base state is atomic; observers are kept under the operation's
// mutex and called outside it, on the thread that made the change.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    // Called before (`isPrior` true) and after a change of the property `key`.
    using KeyObserver = std::function<void(Operation& operation, std::string_view key, bool isPrior)>;

    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    virtual void start();
    virtual void main() { }
    virtual void cancel();

    virtual bool isAsynchronous() const { return false; }
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    // Ready when every dependency has finished (a cancelled dependency counts once it
    // has finished), or when the operation itself was cancelled, so that its queue can
    // start it to let it finish. Subclasses that add conditions call this one too.
    virtual bool isReady() const;
    bool isCancelled() const { return m_isCancelled.load(std::memory_order_acquire); }

    QueuePriority queuePriority() const { return m_queuePriority.load(std::memory_order_relaxed); }
    void setQueuePriority(QueuePriority priority) { m_queuePriority.store(priority, std::memory_order_relaxed); }
    QualityOfService qualityOfService() const { return m_qualityOfService.load(std::memory_order_relaxed); }
    void setQualityOfService(QualityOfService quality) { m_qualityOfService.store(quality, std::memory_order_relaxed); }
    std::string name() const;
    void setName(std::string name);

    // The operations that must finish before this one is ready. Dependencies are held
    // strongly until removed; each one's finish re-announces "isReady" here, so the
    // queue that holds this operation looks at it again. A cycle never becomes ready.
    void addDependency(std::shared_ptr<Operation> operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Blocks until `isFinished()` is true. Never from the operation's own work.
    void waitUntilFinished();

    std::uint64_t addObserver(KeyObserver observer);
    void removeObserver(std::uint64_t token);

protected:
    Operation();

    void willChangeValue(std::string_view key);
    void didChangeValue(std::string_view key);

private:
    friend class OperationQueue;

    enum class State : int { ready, executing, finished };

    void notify(std::string_view key, bool isPrior);
    void announceReadiness();

    std::atomic<State> m_state { State::ready };
    std::atomic<bool> m_isCancelled { false };
    std::atomic<bool> m_isEnqueued { false };
    std::atomic<QueuePriority> m_queuePriority { QueuePriority::normal };
    std::atomic<QualityOfService> m_qualityOfService { QualityOfService::defaultClass };

    mutable std::mutex m_mutex; // guards the name, the observers and the finish wait
    std::condition_variable m_finishedChanged;
    std::string m_name;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<KeyObserver>>> m_observers;
    // The queue the operation is in, told of each change after the observers; set
    // while the operation is in it (so the queue lives as long), cleared as it
    // finishes. Not an observer: joining a queue then allocates nothing.
    std::shared_ptr<OperationQueue> m_queue;
    struct Dependency {
        std::shared_ptr<Operation> operation;
        std::uint64_t observer = 0; // the token of this operation's observation of it
    };
    std::vector<Dependency> m_dependencies;
    std::uint64_t m_nextObserverToken = 1;
};

// An operation that runs one block. Made in one recycled allocation with its
// count, the block kept inside it: a warm queue of them allocates nothing.
class BlockOperation final : public Operation {
    struct Making {
        explicit Making() = default;
    };

public:
    static std::shared_ptr<BlockOperation> make(Block block);
    // Through `make` only (its key is private).
    BlockOperation(Making, Block block) : m_block(std::move(block)) { }
    void main() override;

private:
    Block m_block;
};

}
