#pragma once

#include "Media/Writer/Input.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace media {

class Queue;

// The pull-mode write request of an input: one loop, on the given queue or on a thread
// of its own named "Request", asks the read callback for the next response
// whenever the input can take a frame, writes what it is given (offering a refused
// sample again before asking for another), and waits while the input is busy or the
// source has nothing yet (a reader callback that never resumes it is asked again after
// a second). It ends when the callback answers `finish` or throws, when
// it is cancelled, or when the input closes or its writer ends.
//
// Threads: the loop occupies a thread of its queue while it runs. `state`, `error`
// and `cancel()` may be used from any thread; the state lock is released before the
// state signal is sent.
class Input::Request final : public std::enable_shared_from_this<Input::Request> {
public:
    enum class State { writing, finished, cancelled, failed };
    static bool isTerminated(State state) { return state != State::writing; }
    static std::string_view name(State state);

    class Error final : public sturdel::Error {
    public:
        enum class Kind { badState, inputNotOpen };
        static Error badState(State newState, State oldState) { return Error(Kind::badState, newState, oldState); }
        // The input was not open when the request was made.
        static Error inputNotOpen() { return Error(Kind::inputNotOpen, State::failed, State::writing); }

        Kind kind() const { return m_kind; }
        State newState() const { return m_newState; }
        State oldState() const { return m_oldState; }

        std::string description() const override;
        std::string domain() const override { return "Media.Input.Request.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }
        friend bool operator==(const Error& a, const Error& b)
        {
            return a.m_kind == b.m_kind && (a.m_kind == Kind::inputNotOpen || (a.m_newState == b.m_newState && a.m_oldState == b.m_oldState));
        }

    private:
        Error(Kind kind, State newState, State oldState) : m_kind(kind), m_newState(newState), m_oldState(oldState) { }
        Kind m_kind;
        State m_newState;
        State m_oldState;
    };

    using StateProperty = bindle::PropertyProxy<Request, State>;

    // Starts the loop at once, or fails at once when the input is not open.
    static std::shared_ptr<Request> make(std::shared_ptr<Input> input, std::shared_ptr<Queue> queue, ReadCallback read);
    // A request failed from the start with `error`, with no loop.
    static std::shared_ptr<Request> make(const Error& error);

    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    State state() const { return m_synchronized.state.get(); }
    std::exception_ptr error() const { return m_synchronized.error.get(); }

    void cancel();

    std::shared_ptr<StateProperty> reactiveState();

private:
    Request() = default;

    void synchronizeState(State next, std::exception_ptr error);
    void runWriteLoop(std::shared_ptr<Input> input, std::shared_ptr<Queue> queue, ReadCallback read);
    void writeStep(const std::shared_ptr<Input>& input, const ReadCallback& read, SampleBufferPtr& pending);
    void waitForWritability(const std::shared_ptr<Input>& input);
    void waitForReader(const std::shared_ptr<Input>& input, const Response::WaitCallback& callback);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::writing, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
    };

    mutable Synchronized m_synchronized;
    platform::reactive::Signal<State>::Pipe m_statePipe = platform::reactive::Signal<State>::pipe();
    bindle::AutodisposablePtr m_harkline;
};

}
