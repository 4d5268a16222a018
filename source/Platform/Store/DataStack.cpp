#include "Platform/Store/DataStack.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Store/Connection.hpp"
#include "Platform/Store/Schema.hpp"
#include "Platform/Store/StoreError.hpp"
#include "Sturdel/Fatal.hpp"

#include <atomic>
#include <deque>
#include <mutex>

namespace platform::store {

namespace {

std::mutex defaultStackMutex;
std::shared_ptr<DataStack> defaultStackInstance;

}

struct DataStack::Storage {
    // Used on the store queue only.
    std::unique_ptr<detail::Connection> writer;
    // Written once, before `isAdded` is set.
    std::filesystem::path file;
    // Set on the main thread only.
    std::shared_ptr<MainContext> mainContext;
    std::atomic<bool> isAdded { false };
};

struct DataStack::Deliveries {
    std::mutex mutex;
    std::deque<Delivery> pending;
    // Main thread only.
    std::optional<reactive::Signal<std::shared_ptr<const ChangeSet>>::Pipe> changes;
};

namespace {

// Opens the writer, creating the current version in an empty file, and checks the
// stamps. Returns the opened writer.
std::unique_ptr<detail::Connection> openStore(const SQLiteStore& store, const ModelChain& chain)
{
    auto writer = detail::Connection::open(store.fileURL, detail::Connection::Mode::writer, store.busyTimeout);
    auto state = detail::inspect(*writer, chain);
    if (state.kind == detail::SchemaState::Kind::mismatch && store.options.recreateStoreOnModelMismatch) {
        writer.reset();
        moveStoreAside(store.fileURL);
        writer = detail::Connection::open(store.fileURL, detail::Connection::Mode::writer, store.busyTimeout);
        state = detail::inspect(*writer, chain);
    }
    switch (state.kind) {
    case detail::SchemaState::Kind::empty: {
        detail::SQLTransaction transaction(*writer);
        detail::createTables(*writer, chain.current());
        detail::stamp(*writer, chain, static_cast<int>(chain.versions.size()) - 1);
        transaction.commit();
        break;
    }
    case detail::SchemaState::Kind::current:
        break;
    case detail::SchemaState::Kind::earlier:
        migrate(*writer, chain, state.versionIndex, static_cast<int>(chain.versions.size()) - 1, store.migrationSteps, store.migrationObserver);
        break;
    case detail::SchemaState::Kind::mismatch:
        throw StoreError(StoreError::Kind::modelMismatch, state.reason);
    }
    return writer;
}

}

std::shared_ptr<DataStack> DataStack::make(ModelChain chain)
{
    if (chain.versions.empty())
        sturdel::fatal("A data stack needs a model with at least one version");
    return std::shared_ptr<DataStack>(new DataStack(std::move(chain)));
}

DataStack::DataStack(ModelChain chain)
    : m_chain(std::move(chain))
    , m_queue(foundation::SerialQueue::make("store." + m_chain.modelName))
    , m_storage(std::make_unique<Storage>())
    , m_deliveries(std::make_unique<Deliveries>())
{
}

DataStack::~DataStack() = default;

bool DataStack::hasStorage() const
{
    return m_storage->isAdded.load();
}

void DataStack::addStorage(SQLiteStore store, std::function<void(std::exception_ptr)> completion)
{
    auto self = shared_from_this();
    m_queue->async([self, store = std::move(store), completion = std::move(completion)] {
        std::exception_ptr error;
        std::shared_ptr<MainContext> context;
        try {
            if (self->m_storage->isAdded)
                throw StoreError(StoreError::Kind::invalidRequest, "the stack already has a store");
            auto writer = openStore(store, self->m_chain);
            auto reader = detail::Connection::open(store.fileURL, detail::Connection::Mode::reader, store.busyTimeout);
            context = std::make_shared<MainContext>(self->m_chain.current(), std::move(reader));
            self->m_storage->writer = std::move(writer);
            self->m_storage->file = store.fileURL;
            self->m_storage->isAdded = true;
        } catch (...) {
            error = std::current_exception();
        }
        self->enqueue(Delivery { nullptr, [self, context, error, completion] {
                                    if (context)
                                        self->m_storage->mainContext = context;
                                    if (completion)
                                        completion(error);
                                } });
    });
}

void DataStack::addStorageAndWait(SQLiteStore store)
{
    std::exception_ptr error;
    auto done = foundation::Semaphore::make();
    bool onMain = foundation::MainQueue::isMainThread();
    std::shared_ptr<MainContext> context;
    m_queue->sync([&] {
        try {
            if (m_storage->isAdded)
                throw StoreError(StoreError::Kind::invalidRequest, "the stack already has a store");
            auto writer = openStore(store, m_chain);
            auto reader = detail::Connection::open(store.fileURL, detail::Connection::Mode::reader, store.busyTimeout);
            context = std::make_shared<MainContext>(m_chain.current(), std::move(reader));
            m_storage->writer = std::move(writer);
            m_storage->file = store.fileURL;
            m_storage->isAdded = true;
        } catch (...) {
            error = std::current_exception();
        }
        enqueue(Delivery { nullptr, [this, context, done, onMain] {
                              if (context)
                                  m_storage->mainContext = context;
                              if (!onMain)
                                  done->signal();
                          } });
    });
    if (onMain)
        drain();
    else
        done->wait();
    if (error)
        std::rethrow_exception(error);
}

std::shared_ptr<DataStack> DataStack::defaultStack()
{
    std::lock_guard guard(defaultStackMutex);
    return defaultStackInstance;
}

void DataStack::setDefaultStack(std::shared_ptr<DataStack> stack)
{
    std::lock_guard guard(defaultStackMutex);
    defaultStackInstance = std::move(stack);
}

MainContext& DataStack::mainContext()
{
    detail::requireMainThread();
    if (!m_storage->mainContext)
        sturdel::fatal("The data stack of model " + m_chain.modelName + " has no store yet");
    return *m_storage->mainContext;
}

reactive::Signal<std::shared_ptr<const ChangeSet>> DataStack::changes()
{
    detail::requireMainThread();
    if (!m_deliveries->changes)
        m_deliveries->changes = reactive::Signal<std::shared_ptr<const ChangeSet>>::pipe();
    return m_deliveries->changes->output;
}

std::shared_ptr<const ChangeSet> DataStack::commit(const std::function<void(Transaction&)>& task)
{
    if (!m_storage->isAdded)
        throw StoreError(StoreError::Kind::storeNotAdded, {});
    auto& writer = *m_storage->writer;
    auto transaction = std::make_shared<Transaction>(m_chain.current(), writer);
    std::shared_ptr<const ChangeSet> changes;
    try {
        detail::SQLTransaction sql(writer);
        task(*transaction);
        transaction->flush();
        changes = std::make_shared<const ChangeSet>(transaction->changeSet());
        sql.commit();
    } catch (...) {
        transaction->finish(false);
        throw;
    }
    transaction->finish(true);
    return changes;
}

void DataStack::performAsynchronous(std::function<void(Transaction&)> task, std::function<void(std::exception_ptr)> completion)
{
    auto self = shared_from_this();
    m_queue->async([self, task = std::move(task), completion = std::move(completion)] {
        std::shared_ptr<const ChangeSet> changes;
        std::exception_ptr error;
        try {
            changes = self->commit(task);
        } catch (...) {
            error = std::current_exception();
        }
        self->enqueue(Delivery { changes, [completion, error] {
                                    if (completion)
                                        completion(error);
                                } });
    });
}

void DataStack::performSynchronous(const std::function<void(Transaction&)>& task)
{
    if (m_queue->isCurrent())
        sturdel::fatal("A synchronous transaction cannot start on the store queue of " + m_chain.modelName);
    bool onMain = foundation::MainQueue::isMainThread();
    auto taken = foundation::Semaphore::make();
    std::exception_ptr error;
    m_queue->sync([&] {
        std::shared_ptr<const ChangeSet> changes;
        try {
            changes = commit(task);
        } catch (...) {
            error = std::current_exception();
            return;
        }
        enqueue(Delivery { changes, [taken, onMain] {
                              if (!onMain)
                                  taken->signal();
                          } });
    });
    if (error)
        std::rethrow_exception(error);
    if (onMain)
        drain();
    else
        taken->wait();
}

std::shared_ptr<UnsafeTransaction> DataStack::beginUnsafe()
{
    if (!m_storage->isAdded)
        throw StoreError(StoreError::Kind::storeNotAdded, {});
    auto reader = detail::Connection::open(m_storage->file, detail::Connection::Mode::reader);
    return std::make_shared<UnsafeTransaction>(m_chain.current(), std::move(reader));
}

void DataStack::enqueue(Delivery delivery)
{
    {
        std::lock_guard guard(m_deliveries->mutex);
        m_deliveries->pending.push_back(std::move(delivery));
    }
    auto self = shared_from_this();
    foundation::MainQueue::async([self] { self->drain(); });
}

void DataStack::drain()
{
    for (;;) {
        Delivery delivery;
        {
            std::lock_guard guard(m_deliveries->mutex);
            if (m_deliveries->pending.empty())
                return;
            delivery = std::move(m_deliveries->pending.front());
            m_deliveries->pending.pop_front();
        }
        if (delivery.changes && !delivery.changes->isEmpty()) {
            if (m_storage->mainContext)
                m_storage->mainContext->merge(*delivery.changes);
            if (m_deliveries->changes)
                m_deliveries->changes->input.send(delivery.changes);
        }
        if (delivery.then)
            delivery.then();
    }
}

}
