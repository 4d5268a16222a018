#include "Integration/Operation/AsynchronousOperation.hpp"

#include <mutex>
#include <utility>

namespace integration {

namespace {

const char* keyOf(AsynchronousOperation::State state)
{
    switch (state) {
    case AsynchronousOperation::State::idle: return "isIdle";
    case AsynchronousOperation::State::executing: return "isExecuting";
    case AsynchronousOperation::State::finished: return "isFinished";
    }
    return "isIdle";
}

std::mutex queueMutex;
std::shared_ptr<platform::foundation::OperationQueue>& sharedQueue()
{
    static std::shared_ptr<platform::foundation::OperationQueue> queue;
    return queue;
}

}

AsynchronousOperation::AsynchronousOperation()
    : m_lock(sturdel::Lock::make())
    , m_state(State::idle, m_lock)
    , m_isFinishing(false, m_lock)
{
}

bool AsynchronousOperation::isExecuting() const
{
    return m_state.get() == State::executing;
}

bool AsynchronousOperation::isFinished() const
{
    return m_state.get() == State::finished;
}

void AsynchronousOperation::announce(State oldState, State newState, bool isPrior)
{
    if (oldState == newState)
        return;
    if (oldState != State::idle)
        isPrior ? willChangeValue(keyOf(oldState)) : didChangeValue(keyOf(oldState));
    isPrior ? willChangeValue(keyOf(newState)) : didChangeValue(keyOf(newState));
}

void AsynchronousOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    bool starts = m_lock->locked([&] { return m_state.unwrapped() == State::idle && !m_isFinishing.unwrapped(); });
    if (!starts)
        return;
    willStart();
    // Checked again and changed in one critical section: a finish may have come
    // during `willStart()`.
    bool moved = m_lock->locked([&] {
        if (m_state.unwrapped() != State::idle || m_isFinishing.unwrapped())
            return false;
        m_state.unwrapped() = State::executing;
        return true;
    });
    if (!moved)
        return;
    announce(State::idle, State::executing, true);
    announce(State::idle, State::executing, false);
    main();
}

void AsynchronousOperation::cancel(const std::function<void()>& block)
{
    bool accepted = m_lock->locked([&] { return m_state.unwrapped() != State::finished && !m_isFinishing.unwrapped(); });
    if (!accepted)
        return;
    if (block)
        block();
    willCancel();
    Operation::cancel();
    afterCancel();
}

void AsynchronousOperation::finish(const std::function<void()>& block)
{
    bool accepted = m_lock->locked([&] {
        if (m_state.unwrapped() == State::finished || m_isFinishing.unwrapped())
            return false;
        m_isFinishing.unwrapped() = true;
        return true;
    });
    if (!accepted)
        return;
    if (block)
        block();
    State oldState = m_lock->locked([&] { return std::exchange(m_state.unwrapped(), State::finished); });
    announce(oldState, State::finished, true);
    announce(oldState, State::finished, false);
    didFinish();
}

std::shared_ptr<platform::foundation::OperationQueue> integrationQueue()
{
    std::lock_guard guard(queueMutex);
    if (!sharedQueue())
        sharedQueue() = platform::foundation::OperationQueue::make();
    return sharedQueue();
}

void setIntegrationQueue(std::shared_ptr<platform::foundation::OperationQueue> queue)
{
    std::lock_guard guard(queueMutex);
    sharedQueue() = std::move(queue);
}

}
