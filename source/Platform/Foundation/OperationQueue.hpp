#pragma once

#include "Platform/Foundation/Operation.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Runs operations, at most `maxConcurrentOperationCount` at a time, choosing
// among the ready ones by queue priority and then by age. A started operation
// counts until it reports "isFinished" with `isFinished()` true: a synchronous one
// when `start()` returns, an asynchronous one whenever its work ends.
//
// Operations run on the process's operation threads, which are made when all are
// busy and end after a while idle, so an operation that blocks its thread never
// holds up serial queues or other operation queues.
//
// A queue keeps itself alive while it holds operations (each one's observation
// holds it), so work added to a queue runs even when its owner lets go of it.
//
// Any thread; the lists are guarded by the queue's mutex, which is never held
// while an operation or an observer runs.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    // The default limit: the platform's own. Here up to `unboundedLimit` at once.
    static constexpr int defaultMaxConcurrentOperationCount = -1;
    static constexpr int unboundedLimit = 64;

    static std::shared_ptr<OperationQueue> make();
    ~OperationQueue();
    // Every queue's operations handed to a thread and not yet returned from their
    // start; a process waits for them before it exits, so none runs on while the
    // process tears down what it uses.
    static std::size_t runningOperationCount();
    static bool waitUntilRunningOperationsEnd(std::chrono::nanoseconds timeout);
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // An operation belongs to one queue once, and a finished one to none: adding
    // it again is a fatal stop.
    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<BlockOperation> addOperation(Block block);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished);

    // The operations not yet finished, waiting ones and running ones.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    bool isSuspended() const;
    void setSuspended(bool isSuspended);
    QualityOfService qualityOfService() const;
    void setQualityOfService(QualityOfService quality);
    std::string name() const;
    void setName(std::string name);

    void cancelAllOperations();
    // Blocks until no operation is left. Never from one of the queue's operations.
    void waitUntilAllOperationsAreFinished();

private:
    OperationQueue() = default;

    friend class Operation;

    struct Entry {
        std::shared_ptr<Operation> operation;
        std::uint64_t sequence = 0;
        bool isStarted = false;
    };

    // After each change of one of its operations.
    void observe(Operation& operation, std::string_view key);
    void finished(Operation& operation);
    void startReady();
    int limit() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_emptied;
    std::vector<Entry> m_entries;
    std::uint64_t m_nextSequence = 0;
    int m_running = 0;
    int m_maxConcurrentOperationCount = defaultMaxConcurrentOperationCount;
    bool m_isSuspended = false;
    QualityOfService m_qualityOfService = QualityOfService::defaultClass;
    std::string m_name;
};

}
