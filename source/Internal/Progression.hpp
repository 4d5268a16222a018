#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Lock.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace internal {

// The observable progress of one piece of work: a fraction from 0 to 1 and a state
// that stays `active` until the work is finished or cancelled. The party doing the
// work drives it through the `Mediator` it handed in; everyone else reads, observes
// and may ask for cancellation.
//
// Usable from any thread. State and progress change under the progression's own
// (non-recursive) lock; signals are sent after releasing it, on the thread that made
// the change, before the setter returns. When the state ends, the state signal
// completes, then the progress signal; later changes are ignored. Equal only to
// itself; hashes by identity.
class Progression : public sturdel::Identifiable, public std::enable_shared_from_this<Progression> {
public:
    enum class State { active, cancelled, finished };

    static bool isTerminated(State state) { return state != State::active; }
    static std::string_view name(State state);

    // Handlers the progression installs at construction (each refers to it weakly):
    // `progress` sets its progress, `cancel` its state to cancelled, `finish` to finished.
    class Mediator {
    public:
        static std::shared_ptr<Mediator> make() { return std::make_shared<Mediator>(); }

        std::function<void(double)> progress;
        std::function<void()> cancel;
        std::function<void()> finish;
    };

    static std::shared_ptr<Progression> make(std::shared_ptr<Mediator> mediator);
    virtual ~Progression() = default;

    State state() const;
    double progress() const;

    // Meant for the mediator's handlers. A terminated progression ignores both; the
    // same value again sends nothing; progress is clamped to 0...1 (NaN becomes 1).
    void setState(State state);
    void setProgress(double progress);

    // Asks for cancellation: calls the mediator's `cancel` handler, unless the state
    // is already terminated. No lock is held during the call.
    virtual void cancel();

    // The changes only.
    platform::reactive::Signal<State> stateSignal() const { return m_statePipe.output; }
    platform::reactive::Signal<double> progressSignal() const { return m_progressPipe.output; }
    // The reactive extension: proxies over `state` and `progress` fed by those signals.
    // A proxy's producer subscribes first and then gives the current value, so for a
    // terminated progression it ends at once without one.
    std::shared_ptr<bindle::PropertyProxy<Progression, State>> reactiveState();
    std::shared_ptr<bindle::PropertyProxy<Progression, double>> reactiveProgress();

protected:
    explicit Progression(std::shared_ptr<Mediator> mediator);
    // Second construction phase: the handlers need a weak reference to the made object.
    void installHandlers();

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }

private:
    const std::shared_ptr<Mediator> m_mediator;
    mutable sturdel::Lock m_lock;
    State m_state = State::active;
    double m_progress = 0;
    platform::reactive::Signal<State>::Pipe m_statePipe;
    platform::reactive::Signal<double>::Pipe m_progressPipe;
};

}
