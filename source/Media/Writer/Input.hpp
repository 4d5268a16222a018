#pragma once

#include "Media/Mediator.hpp"
#include "Media/Reader/Reader.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Sturdel/WeakAtomic.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace media {

class Queue;
class Writer;

// The entry of frames into a `Writer`. The input's subclass does the real work and
// reports through an `Input::Mediator`; this class keeps the state (ready, open and
// writable or not, closed) and the progress, and runs every write and state report
// under the writer's mediator lock.
//
// Making one: construct the subclass into a shared_ptr and install its operations;
// the writer's `initialize()` links it (calling `initialize()` here as well).
//
// Threads: any. The input's state lock (non-recursive) guards the writer link, state
// and progress and is released before any signal goes out.
class Input : public std::enable_shared_from_this<Input> {
public:
    class State {
    public:
        static constexpr State open(bool isWritable) { return State(isWritable ? Case::openWritable : Case::openNotWritable); }
        static constexpr State ready() { return State(Case::ready); }
        static constexpr State closed() { return State(Case::closed); }

        constexpr bool isOpen() const { return m_case == Case::openWritable || m_case == Case::openNotWritable; }
        constexpr bool isClosed() const { return m_case == Case::closed; }
        constexpr bool isWritable() const { return m_case == Case::openWritable; }
        constexpr bool isReady() const { return m_case == Case::ready; }
        // "open(isWritable: true)", "ready", "closed".
        std::string description() const;
        // 0 open not writable, 1 open writable, 2 ready, 3 closed.
        constexpr std::uint8_t storedByte() const { return static_cast<std::uint8_t>(m_case); }

        friend constexpr bool operator==(const State&, const State&) = default;

    private:
        enum class Case : std::uint8_t { openNotWritable = 0, openWritable = 1, ready = 2, closed = 3 };
        constexpr explicit State(Case value) : m_case(value) { }
        Case m_case;
    };

    class Error final : public sturdel::Error {
    public:
        // Only `ready` may not be reported.
        static Error badState(State newState, State oldState) { return Error(newState, oldState); }
        State newState() const { return m_newState; }
        State oldState() const { return m_oldState; }

        std::string description() const override;
        std::string domain() const override { return "Media.Input.Error"; }
        std::int64_t code() const override { return 0; }
        friend bool operator==(const Error& a, const Error& b) { return a.m_newState == b.m_newState && a.m_oldState == b.m_oldState; }

    private:
        Error(State newState, State oldState) : m_newState(newState), m_oldState(oldState) { }
        State m_newState;
        State m_oldState;
    };

    // Defaults: `open` reports open and writable, `close` reports closed; no `write`.
    class Mediator final : public media::Mediator, public ResultRun<Mediator>, public std::enable_shared_from_this<Mediator> {
    public:
        static std::shared_ptr<Mediator> make();

        std::weak_ptr<Input> owner;
        std::function<void(State)> state;
        std::function<void(double)> progress;
        std::function<void()> open;
        std::function<void()> close;
        // True when the sample was taken; throws when writing failed.
        std::function<bool(const SampleBufferPtr&)> write;
        // How many samples `write` would take now, when the subclass can tell. An
        // input that tells is asked to write whenever it is open: its room is the
        // rule, its writable state only a hint for observers (one that runs behind
        // may report not writable until it has caught up well, to report a burst
        // once, yet take a sample whenever it has room).
        std::function<std::int64_t()> room;

        // Runs `block` through the owner's writer's mediator; nothing runs (false)
        // when the input or its writer is gone.
        bool run(const std::function<void()>& block);
        using ResultRun<Mediator>::run;

    private:
        Mediator() = default;
    };

    // What a pull-mode read callback answers.
    struct Response {
        enum class Kind { write, wait, finish };
        using Resume = std::function<void()>;
        using WaitCallback = std::function<void(Resume)>;

        Kind kind = Kind::finish;
        SampleBufferPtr sample;
        WaitCallback waitCallback;

        // A sample to write.
        static Response write(SampleBufferPtr sample) { return { Kind::write, std::move(sample), {} }; }
        // Nothing yet: without a callback the request sleeps 10 ms; with one it is
        // called once with a resume function and the request blocks until resumed.
        static Response wait(WaitCallback callback = {}) { return { Kind::wait, nullptr, std::move(callback) }; }
        // Nothing more to write.
        static Response finish() { return { Kind::finish, nullptr, {} }; }
    };
    using ReadCallback = std::function<Response()>;

    class Request;

    using StateProperty = bindle::PropertyProxy<Input, State>;
    using ProgressProperty = bindle::PropertyProxy<Input, double>;

    virtual ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The concrete input's type name, used in its log lines.
    virtual std::string typeName() const = 0;

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }
    // None before a writer was made with this input and after it was released.
    std::shared_ptr<Writer> writer() const { return m_synchronized.writer.get(); }
    State state() const { return m_synchronized.state.get(); }
    double progress() const { return m_synchronized.progress.get(); }

    // Asks the subclass to close while open; the input closes when the subclass says so.
    void close();
    // True when the subclass took the sample; false unless open and writable (or,
    // for an input that tells its room, open).
    bool write(const SampleBufferPtr& sample);
    // How many samples `write` would take now: none while not open; unknown when
    // the subclass does not tell.
    std::optional<std::int64_t> room() const;
    // A pull-mode request that asks `read` for samples whenever this input can take one.
    std::shared_ptr<Request> write(std::shared_ptr<Queue> queue, ReadCallback read);

    std::shared_ptr<StateProperty> reactiveState();
    std::shared_ptr<ProgressProperty> reactiveProgress();

protected:
    explicit Input(std::shared_ptr<Mediator> mediator);

    // Makes this input its mediator's owner and installs the report callbacks; the
    // writer's `initialize()` calls it, and calling it again changes nothing.
    void initialize();

private:
    friend class Writer;

    void synchronizeState(State reported);
    void synchronizeProgress(double value);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::WeakAtomic<Writer> writer { nullptr, lock() };
        sturdel::Atomic<State> state { State::ready(), lock() };
        sturdel::Atomic<double> progress { 1.0, lock() };
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<double>::Pipe progress = platform::reactive::Signal<double>::pipe();
    };

    std::shared_ptr<Mediator> m_mediator;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
};

}
