#pragma once

#include "Media/Mediator.hpp"
#include "Media/Reader/Reader.hpp"
#include "Media/StateMachine.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// The abstract live source of frames (the screen captor is its subclass). It keeps
// the state machine (idle, capturing, interrupted), checks every state the subclass
// reports, and publishes state, interruption errors and captured samples. The
// subclass captures and talks to it only through a `Captor::Mediator`.
//
// Making one (two-phase, as the callbacks hold the captor weakly): construct the
// subclass into a shared_ptr, call `initialize()`, then install the subclass's
// `start` and `stop` in the mediator.
//
// Threads: any. One non-recursive lock guards the state and the expected state;
// signals go out on the reporting thread after it is released, so an observer may
// call `stop()` from its callback. Samples are published on the thread that hands
// them over.
class Captor : public std::enable_shared_from_this<Captor> {
public:
    enum class State { idle, capturing, interrupted };
    static std::string_view name(State state);

    using Error = StateError<State, &Captor::name, "Media.Captor.Error">;

    // The bundle between the captor and its subclass. `state` and `receive` are the
    // captor's; the defaults of `start` and `stop` report capturing and idle at once.
    class Mediator final : public media::Mediator, public std::enable_shared_from_this<Mediator> {
    public:
        static std::shared_ptr<Mediator> make();

        std::function<void(State, std::exception_ptr)> state;
        std::function<void(const SampleBufferPtr&)> receive;
        std::function<void()> start;
        std::function<void()> stop;

    private:
        Mediator() = default;
    };

    using StateProperty = bindle::PropertyProxy<Captor, State>;

    virtual ~Captor();
    Captor(const Captor&) = delete;
    Captor& operator=(const Captor&) = delete;

    // The concrete captor's type name, which opens its log lines ("ScreenCaptor").
    virtual std::string typeName() const = 0;

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }
    State state() const { return m_synchronized.state.get(); }

    // From idle: the subclass's start must report capturing (or interrupted) before it returns.
    void start();
    // From capturing: the subclass's stop must report idle (or interrupted) before it returns.
    void stop();
    // Runs one throwing step of the subclass; a throw interrupts the captor with
    // its error and gives false.
    bool run(const std::function<void()>& step);

    // How many samples the consumer of this captor's samples would take now (a
    // recorder sets its writer's room here): a captor that can leave a frame out
    // leaves out those it would have to refuse, rather than make them. Unset, or
    // none answered, when the consumer cannot tell. Any thread.
    using ConsumerRoom = std::function<std::optional<std::int64_t>()>;
    void setConsumerRoom(ConsumerRoom room);
    std::optional<std::int64_t> consumerRoom() const;

    std::shared_ptr<StateProperty> reactiveState();
    // Every interruption error and every unexpected-state error.
    platform::reactive::Signal<std::exception_ptr> reactiveError() const { return m_pipe.error.output; }
    // Every sample handed over while capturing.
    platform::reactive::Signal<SampleBufferPtr> reactiveDidCapture() const { return m_pipe.capture.output; }

protected:
    explicit Captor(std::shared_ptr<Mediator> mediator);

    // Installs the captor's `state` and `receive` in the mediator. Call once.
    void initialize();

    // Whether an interruption with `error` is the capture's ordinary end (what it
    // followed went away), written as information rather than as a failure. None is.
    virtual bool endsOrdinarily(const std::exception_ptr& error) const;

private:
    void synchronizeState(State reported, std::exception_ptr reportedError);
    // A start or stop: the machine's, with a refusal's error sent on the error signal first.
    void perform(StateSet<State> from, State expected, std::function<void()> step);
    void receive(const SampleBufferPtr& sample);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::idle, lock() };
        StateMachine<Error> machine { state, nullptr, { .failure = State::interrupted, .ends = nullptr, .perThread = false, .heldThroughWork = false } };
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<std::exception_ptr>::Pipe error = platform::reactive::Signal<std::exception_ptr>::pipe();
        platform::reactive::Signal<SampleBufferPtr>::Pipe capture = platform::reactive::Signal<SampleBufferPtr>::pipe();
    };

    std::shared_ptr<Mediator> m_mediator;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
    // Held by a shared pointer so that reading it (every frame) copies no function.
    sturdel::Atomic<std::shared_ptr<const ConsumerRoom>> m_consumerRoom;
};

}
