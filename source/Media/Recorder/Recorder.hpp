#pragma once

#include "Media/Captor/Captor.hpp"
#include "Media/Writer/Writer.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Synchronized.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// A captor joined to a writer for one recording: starts, stops and cancels both in
// a fixed order, writes every captured sample whose time increases into the writer,
// and keeps one recording state that follows both partners, failing with the
// partner state that broke it.
//
// Threads: any. One non-recursive lock guards state and error and is released
// before any partner call and any signal, so partners and observers may call back.
// Samples are written on the captor's delivery thread, one at a time.
class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    enum class State { ready, recording, finishing, finished, cancelling, cancelled, failed };
    // The case name.
    static std::string_view rawValue(State state);
    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }

    class Error final : public sturdel::Error {
    public:
        enum class Kind { unexpectedStateChange, captor, writer, unexpectedCaptorState, unexpectedWriterState };
        static Error unexpectedStateChange(State from, State to);
        static Error captor(std::exception_ptr reason);
        static Error writer(std::exception_ptr reason);
        static Error unexpectedCaptorState(Captor::State expected, Captor::State actual);
        static Error unexpectedWriterState(Writer::State expected, Writer::State actual);

        Kind kind() const { return m_kind; }
        const std::exception_ptr& reason() const { return m_reason; }
        std::string description() const override { return m_description; }
        std::string domain() const override { return "Media.Recorder.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, std::string description, std::exception_ptr reason = nullptr)
            : m_kind(kind), m_description(std::move(description)), m_reason(std::move(reason)) { }
        Kind m_kind;
        std::string m_description;
        std::exception_ptr m_reason;
    };

    using StateProperty = bindle::PropertyProxy<Recorder, State>;

    static std::shared_ptr<Recorder> make(std::shared_ptr<Captor> captor, std::shared_ptr<Writer> writer);
    virtual ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const std::shared_ptr<Captor>& captor() const { return m_captor; }
    const std::shared_ptr<Writer>& writer() const { return m_writer; }
    State state() const { return m_synchronized.state.get(); }
    std::exception_ptr error() const { return m_synchronized.error.get(); }

    // From ready: starts the writer, then the captor.
    void start();
    // From recording: stops the writer, then the captor; finished once the writer is.
    void stop();
    // From ready (cancelled at once, partners untouched), recording or finishing:
    // cancels the writer, then stops the captor.
    void cancel();

    // Completes right after a terminal state.
    std::shared_ptr<StateProperty> reactiveState();
    // The time of each captured sample that reached the recorder and went into no
    // movie: its time did not increase, the writer refused it or had ended, or the
    // recording had ended. Sent on the capture's delivery thread.
    platform::reactive::Signal<platform::media::MediaTime> reactiveDidDrop() const { return m_dropPipe.output; }

private:
    Recorder(std::shared_ptr<Captor> captor, std::shared_ptr<Writer> writer) : m_captor(std::move(captor)), m_writer(std::move(writer)) { }
    void subscribe();

    // Stores `to` (only when the state is one of `from`, if given), then acts and publishes.
    void setState(State to, std::initializer_list<State> from = {});
    void setError(std::exception_ptr error);
    void updateState(State from, State to);
    void synchronizeState(Captor::State captorState);
    void synchronizeState(Writer::State writerState);
    void startRecording();
    void stopRecording();
    void cancelRecording();
    void receive(const SampleBufferPtr& sample);
    void write(const SampleBufferPtr& sample);
    void drop(const SampleBufferPtr& sample) { m_dropPipe.input.send(sample->presentationTimeStamp()); }

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
    };
    struct Harkline {
        bindle::AutodisposablePtr captor;
        bindle::AutodisposablePtr writer;
    };

    mutable Synchronized m_synchronized;
    Harkline m_harkline;
    platform::reactive::Signal<State>::Pipe m_pipe = platform::reactive::Signal<State>::pipe();
    platform::reactive::Signal<platform::media::MediaTime>::Pipe m_dropPipe = platform::reactive::Signal<platform::media::MediaTime>::pipe();
    std::shared_ptr<Captor> m_captor;
    std::shared_ptr<Writer> m_writer;

    // Delivery thread only.
    std::optional<platform::media::MediaTime> m_lastWrittenTime;
    std::chrono::steady_clock::time_point m_healthCheckDue = std::chrono::steady_clock::time_point::min();
    // Samples the writer refused since it last took one (the capture's delivery
    // thread only): the first is logged, the rest are counted and told in one line
    // when the writer takes a sample again.
    std::int64_t m_refusedSamples = 0;
    std::optional<platform::media::MediaTime> m_lastRefusedTime;
};

}
