#pragma once

#include "Media/Mediator.hpp"
#include "Media/Reader/SourceInfo.hpp"
#include "Media/StateMachine.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace media {

class Output;

using SampleBufferPtr = std::shared_ptr<platform::media::SampleBuffer>;

// The abstract source of frames: reads one finite piece of media and hands out its
// frames one at a time through its `Output`. A concrete reader installs its start and
// cancel operations in a `Reader::Mediator` and reports what happens through the
// mediator's `state` callback; this class keeps the state machine, validation,
// progress and signals.
//
// Making one is two-phase (the callbacks hold the reader weakly, which a constructor
// cannot hand out): construct the subclass into a shared_ptr, call `initialize()`,
// then install the subclass's operations.
//
// Threads: any thread may call the public operations. The mediator's recursive lock
// serialises the subclass's work for the reader and its output; the reader's own
// state lock (inner, non-recursive) guards state, error, the expected state and the
// progress. Signals are sent on the reporting thread after the state lock is released.
class Reader : public std::enable_shared_from_this<Reader> {
public:
    enum class State { ready, reading, finished, cancelled, failed };
    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }
    static bool isCancellable(State state) { return state == State::ready || state == State::reading; }
    static std::string_view name(State state);

    using Error = StateError<State, &Reader::name, "Media.Reader.Error">;

    // The bundle between the reader and its subclass; the reader installs `state`,
    // through which the subclass reports each change. The defaults of `start` and
    // `cancel` report `reading` and `cancelled` at once; a concrete reader replaces them.
    class Mediator final : public StateMediator<State, State::failed>, public std::enable_shared_from_this<Mediator> {
    public:
        static std::shared_ptr<Mediator> make();

        std::function<void()> start;
        std::function<void()> cancel;

    private:
        Mediator() = default;
    };

    // Holds a fixed source description.
    class Source final : public ReaderSource {
    public:
        explicit Source(std::shared_ptr<const ReaderSourceInfo> info) : m_info(std::move(info)) { }
        static std::shared_ptr<Source> make(std::shared_ptr<const ReaderSourceInfo> info) { return std::make_shared<Source>(std::move(info)); }
        std::shared_ptr<const ReaderSourceInfo> info() const override { return m_info; }

    private:
        std::shared_ptr<const ReaderSourceInfo> m_info;
    };

    using StateProperty = bindle::PropertyProxy<Reader, State>;
    using ProgressProperty = bindle::PropertyProxy<Reader, double>;

    virtual ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The concrete reader's type name, which opens its description ("GIFReader").
    virtual std::string typeName() const = 0;

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }
    const std::shared_ptr<ReaderSource>& source() const { return m_source; }
    const std::shared_ptr<Output>& output() const { return m_output; }

    State state() const { return m_synchronized.state.get(); }
    // An error only in `failed`.
    std::exception_ptr error() const { return m_synchronized.error.get(); }
    double progress() const { return m_synchronized.progress.get(); }

    void start();
    void cancel();
    // Starts a ready reader first; no sample unless the reader is reading.
    SampleBufferPtr read();

    // "GIFReader(size: <w:480 h:270>, fps: nil, length: 3.2s)", whatever the locale.
    std::string description() const;

    std::shared_ptr<StateProperty> reactiveState();
    std::shared_ptr<ProgressProperty> reactiveProgress();

protected:
    Reader(std::shared_ptr<Mediator> mediator, std::shared_ptr<ReaderSource> source, std::shared_ptr<Output> output);

    // The second phase of construction: installs the state callback, links the output
    // and follows its progress. Call once, before installing the subclass's operations.
    void initialize();

private:
    friend class Output;

    void synchronizeState(State reported, std::exception_ptr reportedError);
    void synchronizeProgress(double value);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
        sturdel::Atomic<double> progress { 0.0, lock() };
        StateMachine<Error> machine { state, &error, { .failure = State::failed, .ends = &isTerminated, .perThread = false, .heldThroughWork = false } };
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<double>::Pipe progress = platform::reactive::Signal<double>::pipe();
    };

    bindle::AutodisposablePtr m_harkline;
    std::shared_ptr<Mediator> m_mediator;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
    std::shared_ptr<ReaderSource> m_source;
    std::shared_ptr<Output> m_output;
};

}
