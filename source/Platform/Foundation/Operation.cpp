#include "Platform/Foundation/Operation.hpp"

#include "Platform/Foundation/BlockCache.hpp"
#include "Platform/Foundation/OperationQueue.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace platform::foundation {

Operation::Operation() = default;

Operation::~Operation()
{
    // Each dependency still holds an observation of ours; it must not outlive us.
    for (auto& dependency : m_dependencies)
        dependency.operation->removeObserver(dependency.observer);
}

bool Operation::isReady() const
{
    if (isCancelled())
        return true;
    std::lock_guard guard(m_mutex);
    return std::all_of(m_dependencies.begin(), m_dependencies.end(),
                       [](const Dependency& dependency) { return dependency.operation->isFinished(); });
}

void Operation::addDependency(std::shared_ptr<Operation> operation)
{
    if (!operation || operation.get() == this)
        return;
    {
        std::lock_guard guard(m_mutex);
        for (const auto& dependency : m_dependencies) {
            if (dependency.operation == operation)
                return;
        }
    }
    // The observation holds this operation weakly: a dependency that outlives its
    // dependant must not keep it alive.
    auto token = operation->addObserver([weakSelf = weak_from_this()](Operation& dependency, std::string_view key, bool isPrior) {
        if (isPrior || key != "isFinished" || !dependency.isFinished())
            return;
        if (auto self = weakSelf.lock())
            self->announceReadiness();
    });
    {
        std::lock_guard guard(m_mutex);
        m_dependencies.push_back(Dependency { operation, token });
    }
    // It may have finished before the observation was in place.
    if (operation->isFinished())
        announceReadiness();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    std::optional<Dependency> removed;
    {
        std::lock_guard guard(m_mutex);
        auto found = std::find_if(m_dependencies.begin(), m_dependencies.end(),
                                  [&](const Dependency& dependency) { return dependency.operation == operation; });
        if (found == m_dependencies.end())
            return;
        removed = std::move(*found);
        m_dependencies.erase(found);
    }
    removed->operation->removeObserver(removed->observer);
    announceReadiness();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(m_dependencies.size());
    for (const auto& dependency : m_dependencies)
        result.push_back(dependency.operation);
    return result;
}

void Operation::announceReadiness()
{
    willChangeValue("isReady");
    didChangeValue("isReady");
}

void Operation::start()
{
    // Starting twice, or after finishing, does nothing.
    if (m_state.load(std::memory_order_acquire) != State::ready)
        return;
    if (isCancelled()) {
        willChangeValue("isFinished");
        m_state.store(State::finished, std::memory_order_release);
        didChangeValue("isFinished");
        return;
    }
    willChangeValue("isExecuting");
    m_state.store(State::executing, std::memory_order_release);
    didChangeValue("isExecuting");
    main();
    willChangeValue("isExecuting");
    willChangeValue("isFinished");
    m_state.store(State::finished, std::memory_order_release);
    didChangeValue("isExecuting");
    didChangeValue("isFinished");
}

void Operation::cancel()
{
    if (isFinished() || m_isCancelled.load(std::memory_order_acquire))
        return;
    willChangeValue("isCancelled");
    bool wasCancelled = m_isCancelled.exchange(true, std::memory_order_acq_rel);
    didChangeValue("isCancelled");
    // A cancelled operation is ready at once: its queue may start it to let it finish.
    if (!wasCancelled)
        announceReadiness();
}

bool Operation::isExecuting() const
{
    return m_state.load(std::memory_order_acquire) == State::executing;
}

bool Operation::isFinished() const
{
    return m_state.load(std::memory_order_acquire) == State::finished;
}

std::string Operation::name() const
{
    std::lock_guard guard(m_mutex);
    return m_name;
}

void Operation::setName(std::string name)
{
    std::lock_guard guard(m_mutex);
    m_name = std::move(name);
}

void Operation::waitUntilFinished()
{
    std::unique_lock guard(m_mutex);
    m_finishedChanged.wait(guard, [&] { return isFinished(); });
}

std::uint64_t Operation::addObserver(KeyObserver observer)
{
    std::lock_guard guard(m_mutex);
    auto token = m_nextObserverToken++;
    m_observers.emplace_back(token, std::make_shared<KeyObserver>(std::move(observer)));
    return token;
}

void Operation::removeObserver(std::uint64_t token)
{
    std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [&](const auto& entry) { return entry.first == token; });
}

void Operation::willChangeValue(std::string_view key)
{
    notify(key, true);
}

void Operation::didChangeValue(std::string_view key)
{
    if (key == "isFinished") {
        // Taking the mutex orders this wake-up after a waiter's check of the state.
        std::lock_guard guard(m_mutex);
        m_finishedChanged.notify_all();
    }
    notify(key, false);
}

void Operation::notify(std::string_view key, bool isPrior)
{
    // The observers are called outside the lock, from copies: a few on the stack,
    // so that the changes of a running operation allocate nothing.
    constexpr std::size_t fewObservers = 4;
    std::array<std::shared_ptr<KeyObserver>, fewObservers> few;
    std::vector<std::shared_ptr<KeyObserver>> many;
    std::size_t count = 0;
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard guard(m_mutex);
        count = m_observers.size();
        if (count <= fewObservers) {
            for (std::size_t index = 0; index < count; ++index)
                few[index] = m_observers[index].second;
        } else {
            many.reserve(count);
            for (const auto& entry : m_observers)
                many.push_back(entry.second);
        }
        if (!isPrior)
            queue = m_queue;
    }
    if (count <= fewObservers) {
        for (std::size_t index = 0; index < count; ++index)
            (*few[index])(*this, key, isPrior);
    } else {
        for (const auto& observer : many)
            (*observer)(*this, key, isPrior);
    }
    if (queue)
        queue->observe(*this, key);
}

std::shared_ptr<BlockOperation> BlockOperation::make(Block block)
{
    // One block of memory for the operation and its count, recycled. Leaked on
    // purpose: operations may end on threads that outlive static destructors.
    static auto* cache = new BlockCache(64);
    return std::allocate_shared<BlockOperation>(BlockCacheAllocator<BlockOperation>(cache), Making {}, std::move(block));
}

void BlockOperation::main()
{
    if (m_block)
        m_block();
}

}
