#pragma once

#include "Media/Mediator.hpp"
#include "Media/Reader/Reader.hpp"
#include "Media/StateMachine.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Lifetime.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"
#include "Sturdel/Synchronized.hpp"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace media {

class Input;

// The abstract sink of frames. Samples enter through the writer's `Input`, whose
// subclass turns them into calls on the output. A concrete writer installs `start`,
// `stop` and `cancel` in a `Writer::Mediator` and reports every state it reaches
// through the mediator's `state` callback; this class keeps the state machine,
// validation, progress, signals and the coordination with the input.
//
// Making one: a subclass's factory calls `makeWriter<Subclass>(install, arguments…)`,
// which constructs it, links it to its input, lets `install` set its operations on the
// mediator (holding it weakly) and hands out the one kind of handle there is: dropping
// its last copy cancels a writing writer while its subclass still exists. Writer
// constructors take a `Making` that only `makeWriter` can create, so no writer reaches
// a caller any other way.
//
// Threads: any. The mediator's recursive lock (outer) serialises start, stop, cancel
// and every input write and input state report; the writer's state lock (inner,
// non-recursive) guards state, error, the expected state and progress. Reports may
// come from any thread; signals go out on the reporting thread after the state lock
// is released.
class Writer : public std::enable_shared_from_this<Writer> {
public:
    enum class State : std::intptr_t { ready = 0, writing = 1, finished = 2, cancelled = 3, failed = 4 };
    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }
    static std::string_view name(State state);
    static std::optional<State> stateFromRawValue(std::intptr_t rawValue);

    using Error = StateError<State, &Writer::name, "Media.Writer.Error">;

    // Defaults report at once: start `writing`, stop `finished`, cancel `cancelled`.
    class Mediator final : public StateMediator<State, State::failed>, public std::enable_shared_from_this<Mediator> {
    public:
        static std::shared_ptr<Mediator> make();

        std::function<void()> start;
        std::function<void()> stop;
        std::function<void()> cancel;

    private:
        Mediator() = default;
    };

    using StateProperty = bindle::PropertyProxy<Writer, State>;
    using ProgressProperty = bindle::PropertyProxy<Writer, double>;

    virtual ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The concrete writer's type name, used in its failure log line.
    virtual std::string typeName() const = 0;

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }
    const std::shared_ptr<Input>& input() const { return m_input; }

    State state() const { return m_synchronized.state.get(); }
    std::exception_ptr error() const { return m_synchronized.error.get(); }
    double progress() const { return m_synchronized.progress.get(); }
    bool isStopping() const { return m_isStopping.load(std::memory_order_acquire); }

    void start();
    void stop();
    void cancel();
    // Starts a ready writer first; true when the input took the sample. A writer
    // with its own rule for which samples to take (the GIF writer) overrides it.
    virtual bool write(const SampleBufferPtr& sample);

    std::shared_ptr<StateProperty> reactiveState();
    std::shared_ptr<ProgressProperty> reactiveProgress();
    // Ends when the writer is destroyed, once everything it held has been let go
    // of: whoever runs more work after it can wait for its memory to be free.
    const platform::reactive::LifetimePtr& lifetime() const { return m_lifetime.lifetime(); }

protected:
    // Passed to every writer constructor; only `makeWriter` creates one.
    class Making {
    public:
        Making(const Making&) = delete;
        Making& operator=(const Making&) = delete;

    private:
        friend class Writer;
        Making() = default;
    };

    Writer(const Making&, std::shared_ptr<Mediator> mediator, std::shared_ptr<Input> input);

    // The one way to make a writer. `T`'s constructor takes `const Making&` first, then
    // `arguments`; `install(writer)` runs after the writer is linked to its input and
    // before anyone else sees it. The handle returned cancels the writer when its last
    // copy goes (the subclass's cancel can still run), then releases it.
    template<typename T, typename Install, typename... Arguments>
        requires std::derived_from<T, Writer> && std::invocable<Install&, const std::shared_ptr<T>&>
    static std::shared_ptr<T> makeWriter(Install&& install, Arguments&&... arguments)
    {
        auto writer = std::shared_ptr<T>(new T(Making {}, std::forward<Arguments>(arguments)...));
        writer->initialize();
        install(writer);
        T* raw = writer.get();
        return std::shared_ptr<T>(raw, [owner = std::move(writer)](T* released) mutable {
            released->cancel();
            owner.reset();
        });
    }

private:
    // Second phase of construction: links the input, installs the state callback and
    // follows the input's progress and closing.
    void initialize();
    void synchronizeState(State reported, std::exception_ptr reportedError);
    void synchronizeProgress(double value);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
        sturdel::Atomic<double> progress { 1.0, lock() };
        StateMachine<Error> machine { state, &error, { .failure = State::failed, .ends = &isTerminated, .perThread = false, .heldThroughWork = false } };
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<double>::Pipe progress = platform::reactive::Signal<double>::pipe();
    };

    // First, so that it ends after every other member, and those of subclasses.
    platform::reactive::Lifetime::Token m_lifetime;
    bindle::AutodisposablePtr m_harkline;
    std::shared_ptr<Mediator> m_mediator;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
    std::shared_ptr<Input> m_input;
    std::atomic<bool> m_isStopping { false };
};

}
