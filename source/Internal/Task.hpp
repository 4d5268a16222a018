#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Lock.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace internal {

// One unit of background work with a guarded life: ready, then running, then
// finished, cancelled or failed (keeping the error), with a progress figure on the
// way. The base holds the state and guards every transition; a subclass does the
// work and reports through the `Mediator` it handed to the base: `start` when the
// work begins, `progress` to report, and exactly one of `finish`, `cancel` or `fail`
// when it ends. A transition from a state that does not allow it is a broken
// invariant and stops the program ("Cannot start task with running state.").
//
// Usable from any thread. Each transition's check and store are one critical
// section of the task's (non-recursive) lock, so two threads can never both move a
// task into a terminal state; the signals are sent after the lock is released, on
// the thread that made the change, before the call returns. On the terminal state
// the progress signal completes, then the state signal.
//
// Making and destroying: tasks are made only through `Task::make<Subclass>(...)`,
// which returns a shared pointer whose deleter first calls the task's virtual
// `cancel()` when the task has not ended, so a subclass's override runs and can
// stop its work. (A C++ destructor cannot reach a subclass's override; the deleter
// runs while the object is still whole.) By then no shared pointer to the task is
// left, so the mediator's handlers, which hold the task weakly, no longer reach it:
// its state does not change and nothing is sent. An override of `cancel()` must not
// call `shared_from_this()` for that reason.
class Task : public std::enable_shared_from_this<Task> {
public:
    enum class State { ready, running, finished, cancelled, failed };

    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }
    static std::string_view name(State state);

    // The handlers through which a subclass reports. Until a task takes the mediator
    // over, each stops the program with "Handler is not implemented.".
    class Mediator {
    public:
        static std::shared_ptr<Mediator> make() { return std::make_shared<Mediator>(); }
        Mediator();

        std::function<void()> start;
        std::function<void()> finish;
        std::function<void()> cancel;
        std::function<void(std::exception_ptr)> fail;
        std::function<void(double)> progress;
    };

    // Makes a `Subclass` (constructed from `arguments`, its constructor handing a
    // mediator to `Task(mediator)`), installs the mediator's handlers and returns it
    // with the cancelling deleter described above.
    template<typename Subclass, typename... Arguments>
    static std::shared_ptr<Subclass> make(Arguments&&... arguments)
    {
        static_assert(std::is_base_of_v<Task, Subclass>);
        std::shared_ptr<Subclass> task(new Subclass(std::forward<Arguments>(arguments)...), &Task::destroy);
        static_cast<Task&>(*task).installHandlers();
        return task;
    }

    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    State state() const;
    // The error of a failed task; null otherwise.
    std::exception_ptr error() const;
    // The last progress reported: not clamped, not tied to the state.
    double progress() const;

    // If the state is ready, calls the mediator's `start` handler; otherwise nothing.
    virtual void start();
    // Unless the state is terminated, calls the mediator's `cancel` handler.
    virtual void cancel();

    // The changes only.
    platform::reactive::Signal<State> stateSignal() const { return m_statePipe.output; }
    platform::reactive::Signal<double> progressSignal() const { return m_progressPipe.output; }
    // The reactive extension: proxies over `state` and `progress` fed by those signals.
    // A proxy's producer subscribes first and then gives the current value, so for an
    // ended task (its signals completed) it ends at once without one.
    std::shared_ptr<bindle::PropertyProxy<Task, State>> reactiveState();
    std::shared_ptr<bindle::PropertyProxy<Task, double>> reactiveProgress();

protected:
    explicit Task(std::shared_ptr<Mediator> mediator);

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }

private:
    static void destroy(Task* task);
    void installHandlers();

    // The guarded transitions, reached only through the mediator's handlers.
    void transitionToRunning();
    void transitionToEnd(State state, std::exception_ptr error, std::string_view verb);
    void setProgress(double progress);
    void send(State state);

    const std::shared_ptr<Mediator> m_mediator;
    mutable sturdel::Lock m_lock;
    State m_state = State::ready;
    std::exception_ptr m_error;
    double m_progress = 0;
    platform::reactive::Signal<State>::Pipe m_statePipe;
    platform::reactive::Signal<double>::Pipe m_progressPipe;
};

}
