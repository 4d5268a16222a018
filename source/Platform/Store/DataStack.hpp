#pragma once

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Store/ChangeSet.hpp"
#include "Platform/Store/MainContext.hpp"
#include "Platform/Store/Model.hpp"
#include "Platform/Store/SQLiteStore.hpp"
#include "Platform/Store/Transaction.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform::foundation {
class SerialQueue;
}

namespace platform::store {

// One model chain over one SQLite store: a writer connection that serves the
// transactions on the stack's serial store queue, and a reader that serves the
// main context on the main thread. Every commit's change set reaches the main
// thread in commit order: the main context takes it first, then `changes()`
// sends it, then the transaction's completion runs.
//
// `addStorage`, `perform…` and `beginUnsafe` may be called from any thread;
// `mainContext` and `changes` from the main thread only.
class DataStack : public std::enable_shared_from_this<DataStack> {
public:
    static std::shared_ptr<DataStack> make(ModelChain chain);
    ~DataStack();
    DataStack(const DataStack&) = delete;
    DataStack& operator=(const DataStack&) = delete;

    const ModelChain& chain() const { return m_chain; }
    const std::shared_ptr<foundation::SerialQueue>& storeQueue() const { return m_queue; }

    // Opens the store on the store queue; `completion` runs on the main thread
    // with no error, or with the StoreError (or file-system error) that stopped it.
    void addStorage(SQLiteStore store, std::function<void(std::exception_ptr)> completion);
    // The same, waiting on the calling thread (not the main thread while a
    // completion of this stack is due there); throws the failure.
    void addStorageAndWait(SQLiteStore store);
    bool hasStorage() const;

    static std::shared_ptr<DataStack> defaultStack();
    static void setDefaultStack(std::shared_ptr<DataStack> stack);

    MainContext& mainContext();
    // Main thread: each commit's changes, after the main context took them.
    reactive::Signal<std::shared_ptr<const ChangeSet>> changes();

    // Runs `task` on the store queue in one SQLite transaction (BEGIN IMMEDIATE …
    // COMMIT); a task that throws rolls back. `completion` runs on the main thread
    // after the main context took the changes, with the task's error unchanged.
    void performAsynchronous(std::function<void(Transaction&)> task, std::function<void(std::exception_ptr)> completion);

    template<typename Result>
    void performAsynchronous(std::function<Result(Transaction&)> task, std::function<void(Result)> success,
        std::function<void(std::exception_ptr)> failure)
    {
        auto result = std::make_shared<std::optional<Result>>();
        performAsynchronous(
            [task = std::move(task), result](Transaction& transaction) { result->emplace(task(transaction)); },
            [result, success = std::move(success), failure = std::move(failure)](std::exception_ptr error) {
                if (error)
                    failure(error);
                else
                    success(std::move(**result));
            });
    }

    // Runs `task` in a transaction on the calling thread while holding the store
    // queue; returns (or throws the task's error) only after the main context took
    // the changes. On the main thread the changes are delivered inline. Calling it
    // from the store queue is a fatal stop.
    void performSynchronous(const std::function<void(Transaction&)>& task);

    template<typename Task>
        requires(!std::is_void_v<std::invoke_result_t<Task&, Transaction&>>)
    auto performSynchronous(Task&& task)
    {
        std::optional<std::invoke_result_t<Task&, Transaction&>> result;
        performSynchronous(std::function<void(Transaction&)>([&](Transaction& transaction) { result.emplace(task(transaction)); }));
        return std::move(*result);
    }

    // A read-only context on a connection of its own, for reads and counts from
    // any thread (one thread at a time).
    std::shared_ptr<UnsafeTransaction> beginUnsafe();

    struct Storage;

private:
    explicit DataStack(ModelChain chain);

    struct Delivery {
        std::shared_ptr<const ChangeSet> changes;
        std::function<void()> then;
    };

    // Runs one transaction on the writer; returns its change set.
    std::shared_ptr<const ChangeSet> commit(const std::function<void(Transaction&)>& task);
    // Queues a delivery in commit order; `drain` runs them on the main thread.
    void enqueue(Delivery delivery);
    void drain();

    ModelChain m_chain;
    std::shared_ptr<foundation::SerialQueue> m_queue;
    std::unique_ptr<Storage> m_storage;
    struct Deliveries;
    std::unique_ptr<Deliveries> m_deliveries;
};

}
