#pragma once

#include "Platform/Foundation/Operation.hpp"
#include "Platform/Foundation/OperationQueue.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"

#include <functional>
#include <memory>

namespace integration {

// An operation whose work goes on after `main()` returns (it waits for HTTP
// replies) and ends with `finish()`. States idle → executing → finished (or idle →
// finished when cancelled before its start), announced to the queue as
// "isExecuting" and "isFinished" changes.
//
// Any thread. The state is checked and changed in one critical section of the
// operation's lock; blocks, hooks and notifications run after it is released.
class AsynchronousOperation : public platform::foundation::Operation {
public:
    enum class State { idle, executing, finished };

    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override;
    bool isFinished() const override;

    void start() override;
    void cancel() override { cancel(nullptr); }
    // Unless finished: runs `block`, then `willCancel()`, then sets the cancelled flag.
    // The state does not change: the subclass finishes a running operation.
    void cancel(const std::function<void()>& block);
    // Unless finished: runs `block`, moves to finished, then calls `didFinish()`.
    void finish(const std::function<void()>& block = nullptr);

protected:
    AsynchronousOperation();

    virtual void willStart() { }
    virtual void willCancel() { }
    virtual void didFinish() { }
    // After a cancellation has been accepted and the cancelled flag set.
    virtual void afterCancel() { }

    State state() const { return m_state.get(); }
    // The operation's one lock, which subclasses share for their own fields.
    const std::shared_ptr<sturdel::Lock>& lock() const { return m_lock; }

private:
    void announce(State oldState, State newState, bool isPrior);

    std::shared_ptr<sturdel::Lock> m_lock;
    sturdel::Atomic<State> m_state;
    sturdel::Atomic<bool> m_isFinishing;
};

// The queue on which remote folder listings run: made on first use with the
// platform's defaults, replaceable. Any thread.
std::shared_ptr<platform::foundation::OperationQueue> integrationQueue();
void setIntegrationQueue(std::shared_ptr<platform::foundation::OperationQueue> queue);

}
