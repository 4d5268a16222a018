#include "Internal/Task.hpp"

#include "Sturdel/Fatal.hpp"

#include <string>

namespace internal {

std::string_view Task::name(State state)
{
    switch (state) {
    case State::ready: return "ready";
    case State::running: return "running";
    case State::finished: return "finished";
    case State::cancelled: return "cancelled";
    case State::failed: return "failed";
    }
    return "unknown";
}

Task::Mediator::Mediator()
{
    auto notImplemented = [] { sturdel::fatal("Handler is not implemented."); };
    start = notImplemented;
    finish = notImplemented;
    cancel = notImplemented;
    fail = [](std::exception_ptr) { sturdel::fatal("Handler is not implemented."); };
    progress = [](double) { sturdel::fatal("Handler is not implemented."); };
}

Task::Task(std::shared_ptr<Mediator> mediator)
    : m_mediator(mediator ? std::move(mediator) : Mediator::make())
    , m_statePipe(platform::reactive::Signal<State>::pipe())
    , m_progressPipe(platform::reactive::Signal<double>::pipe())
{
}

void Task::destroy(Task* task)
{
    // Every shared pointer is gone, so the handlers no longer reach the task; the
    // override only gets its chance to stop the work.
    if (!isTerminated(task->state()))
        task->cancel();
    delete task;
}

void Task::installHandlers()
{
    std::weak_ptr<Task> weak = weak_from_this();
    m_mediator->start = [weak] {
        if (auto self = weak.lock())
            self->transitionToRunning();
    };
    m_mediator->finish = [weak] {
        if (auto self = weak.lock())
            self->transitionToEnd(State::finished, nullptr, "finish");
    };
    m_mediator->cancel = [weak] {
        if (auto self = weak.lock())
            self->transitionToEnd(State::cancelled, nullptr, "cancel");
    };
    m_mediator->fail = [weak](std::exception_ptr error) {
        if (auto self = weak.lock())
            self->transitionToEnd(State::failed, std::move(error), "fail");
    };
    m_mediator->progress = [weak](double progress) {
        if (auto self = weak.lock())
            self->setProgress(progress);
    };
}

Task::State Task::state() const
{
    return m_lock.locked([&] { return m_state; });
}

std::exception_ptr Task::error() const
{
    return m_lock.locked([&] { return m_error; });
}

double Task::progress() const
{
    return m_lock.locked([&] { return m_progress; });
}

void Task::start()
{
    if (state() == State::ready)
        m_mediator->start();
}

void Task::cancel()
{
    if (!isTerminated(state()))
        m_mediator->cancel();
}

void Task::transitionToRunning()
{
    {
        auto release = m_lock.scoped();
        if (m_state != State::ready) {
            std::string sentence = "Cannot start task with " + std::string(name(m_state)) + " state.";
            release.unlock();
            sturdel::fatal(sentence);
        }
        m_state = State::running;
    }
    send(State::running);
}

void Task::transitionToEnd(State state, std::exception_ptr error, std::string_view verb)
{
    {
        auto release = m_lock.scoped();
        if (isTerminated(m_state)) {
            std::string sentence = "Cannot " + std::string(verb) + " task with " + std::string(name(m_state)) + " state.";
            release.unlock();
            sturdel::fatal(sentence);
        }
        // The error is in place before anyone can see the failed state.
        if (state == State::failed)
            m_error = std::move(error);
        m_state = state;
    }
    send(state);
}

void Task::send(State state)
{
    m_statePipe.input.send(state);
    if (isTerminated(state)) {
        m_progressPipe.input.sendCompleted();
        m_statePipe.input.sendCompleted();
    }
}

void Task::setProgress(double progress)
{
    {
        auto release = m_lock.scoped();
        // NaN never equals, so it is always stored and sent.
        if (progress == m_progress)
            return;
        m_progress = progress;
    }
    m_progressPipe.input.send(progress);
}

std::shared_ptr<bindle::PropertyProxy<Task, Task::State>> Task::reactiveState()
{
    return bindle::PropertyProxy<Task, State>::make(shared_from_this(), bindle::PropertyAccessor<Task, State>::of(&Task::state, "state"), stateSignal());
}

std::shared_ptr<bindle::PropertyProxy<Task, double>> Task::reactiveProgress()
{
    return bindle::PropertyProxy<Task, double>::make(shared_from_this(), bindle::PropertyAccessor<Task, double>::of(&Task::progress, "progress"),
        progressSignal());
}

}
