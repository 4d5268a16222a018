#pragma once

#include "Media/Reader/Reader.hpp"
#include "Media/Writer/Input.Request.hpp"
#include "Media/Writer/Input.hpp"
#include "Media/Writer/Writer.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Lock.hpp"
#include "Sturdel/Synchronized.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace media {

class Queue;

// Pumps the samples of one reader into one writer, optionally through a per-frame
// filter, and turns the two ends' states into one state and their progress into one
// number that never goes down.
//
// Pull mode answers the pull-mode write request of the writer's input (on the given
// queue, or the request's own "Request" queue) and follows that request: a request
// that fails on its own fails the transcoder. Push mode runs its own loop (on the given
// queue, or a thread of its own named "Transcoder"); a sample the writer
// refuses while it is still writing is offered again after a short pause, so frames
// are never dropped silently.
//
// Either end cancelled by another party cancels the transcoder; either end ending in a
// way that leaves nothing to do fails it: it never stays `transcoding` with no report.
// The end of the transcoder (also its release) cancels whichever end has not stopped.
// A release that falls inside a delivery of one of the ends' signals takes effect once
// the thread is out of that delivery.
//
// Threads: any. A recursive lock serialises start, stop, cancel, failures and the
// reaction to the ends' states; a state lock (inner) guards state, error and progress.
// Calls into the reader and the writer and the signals go out after the recursive
// lock is released, so the ends' mediator locks (taken while they report) and this
// lock are never taken in the opposite order.
class Transcoder final : public std::enable_shared_from_this<Transcoder> {
public:
    enum class Mode { pull, push };
    enum class State { ready, transcoding, finished, cancelled, failed };
    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }
    static std::string_view name(State state);

    class Error final : public sturdel::Error {
    public:
        enum class Kind { invalidState, readerFailed, writerFailed, requestFailed };
        static Error invalidState(State state, Reader::State reader, Writer::State writer);
        static Error readerFailed(std::exception_ptr reason);
        static Error writerFailed(std::exception_ptr reason);
        // The pull-mode write request failed without the writer failing.
        static Error requestFailed(std::exception_ptr reason);

        Kind kind() const { return m_kind; }
        State state() const { return m_state; }
        Reader::State readerState() const { return m_readerState; }
        Writer::State writerState() const { return m_writerState; }
        const std::exception_ptr& reason() const { return m_reason; }

        std::string description() const override;
        std::string domain() const override { return "Media.Transcoder.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        explicit Error(Kind kind) : m_kind(kind) { }
        Kind m_kind;
        State m_state = State::ready;
        Reader::State m_readerState = Reader::State::ready;
        Writer::State m_writerState = Writer::State::ready;
        std::exception_ptr m_reason;
    };

    using Filter = std::function<SampleBufferPtr(const SampleBufferPtr&)>;
    using StateProperty = bindle::PropertyProxy<Transcoder, State>;
    using ProgressProperty = bindle::PropertyProxy<Transcoder, double>;

    static std::shared_ptr<Transcoder> make(std::shared_ptr<Reader> reader, std::shared_ptr<Writer> writer, Mode mode,
        std::shared_ptr<Queue> queue, Filter filter);
    // Cancels a transcoding transcoder, and with it both ends.
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    const std::shared_ptr<Reader>& reader() const { return m_reader; }
    const std::shared_ptr<Writer>& writer() const { return m_writer; }
    Mode mode() const { return m_mode; }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }
    const Filter& filter() const { return m_filter; }

    State state() const { return m_synchronized.state.get(); }
    std::exception_ptr error() const { return m_synchronized.error.get(); }
    double progress() const { return m_synchronized.progress.get(); }

    void start();
    // Asks the writer to stop once; run when the reader has delivered everything.
    void stop();
    void cancel();

    std::shared_ptr<StateProperty> reactiveState();
    std::shared_ptr<ProgressProperty> reactiveProgress();

    friend bool operator==(const Transcoder& a, const Transcoder& b) { return &a == &b; }

private:
    Transcoder(std::shared_ptr<Reader> reader, std::shared_ptr<Writer> writer, Mode mode, std::shared_ptr<Queue> queue, Filter filter);

    void run(const std::function<void()>& block);
    // Queues work to run once the outermost `run` on this thread has released the lock.
    void defer(std::function<void()> action);
    void setState(State state, std::exception_ptr error = nullptr);
    void fail(std::exception_ptr error);
    // Outside the lock, after starting an end: true when the transcoder is no longer
    // transcoding, having cancelled whichever end is still going (a writer that was
    // never started stays `ready`).
    bool cancelEndsUnlessTranscoding();
    void didSet(State state);
    void synchronizeState();
    void synchronizeProgress();
    void runPullTranscodeLoop();
    void runPushTranscodeLoop();
    Input::Response pullResponse();

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
        sturdel::Atomic<double> progress { 0.0, lock() };
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<double>::Pipe progress = platform::reactive::Signal<double>::pipe();
    };

    bindle::AutodisposablePtr m_harkline;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
    const std::shared_ptr<Reader> m_reader;
    const std::shared_ptr<Writer> m_writer;
    const Mode m_mode;
    const std::shared_ptr<Queue> m_queue;
    const Filter m_filter;
    sturdel::Lock m_lock { true };
    // Both touched only under `m_lock`.
    int m_depth = 0;
    std::vector<std::function<void()>> m_deferred;
    std::atomic<bool> m_isStopping { false };
    // Pull mode: the request answered by this transcoder, and its observation. Both
    // touched only under `m_lock`.
    std::shared_ptr<Input::Request> m_request;
    bindle::AutodisposablePtr m_requestObservation;
    // Set when the filter threw in pull mode: the writer is failed with that error right
    // after the request, and its failure is the one to report.
    std::atomic<bool> m_filterThrew { false };
};

}
