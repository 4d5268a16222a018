#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

class ScreenSelector;
class ScreenRecordingSession;

// Where a session gets its selector and, when recording is to begin, its recorder
// built for the selection. Either may throw; the session then fails with it.
class ScreenRecordingSessionDelegate {
public:
    virtual ~ScreenRecordingSessionDelegate() = default;
    virtual std::shared_ptr<ScreenSelector> selectorFor(ScreenRecordingSession& session) = 0;
    virtual std::shared_ptr<media::Recorder> recorderFor(ScreenRecordingSession& session, const ScreenSelection& selection) = 0;
};

// One-shot timers and the monotonic clock of a session; tests give virtual time.
class ScreenRecordingSessionScheduler {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~ScreenRecordingSessionScheduler() = default;
    virtual Clock::time_point now() = 0;
    // Runs `handler` once after `delay` seconds on the calling thread's event loop;
    // the result cancels it.
    virtual std::function<void()> schedule(double delay, std::function<void()> handler) = 0;
    // Timers of the calling thread's event loop (petrin::TimerSchedule) and the steady clock.
    static std::shared_ptr<ScreenRecordingSessionScheduler> timers();
};

// One screen recording from selection through an optional countdown to its end:
// the selector comes from the delegate and is shown by `select()`, `record()`
// counts down and then asks the delegate for a recorder built for the selection,
// and the recorder's reports end the session finished, cancelled or failed.
// While counting or recording, selection changes reach the recorder's screen captor.
//
// Threads: driven on the main thread (recorder reports are observed there). Its
// cells share one non-recursive lock, never held while it logs, calls out, sends
// or changes state again, so nested changes (a recorder reporting inside `start()`)
// are safe. Equal only to itself.
// Its lifetime ends with the object, so subscriptions tied to it end then too.
// Sessions are told apart by identity: the manager keys its entries by session.
class ScreenRecordingSession : public std::enable_shared_from_this<ScreenRecordingSession>,
                               public bindle::LifetimeOwner,
                               public sturdel::Identifiable {
public:
    enum class State { ready, selecting, counting, recording, finishing, finished, cancelling, cancelled, failed };
    static std::string_view rawValue(State state);
    static std::optional<State> fromRawValue(std::string_view text);
    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }
    // The recorder state each session state expects; none for failed.
    static std::optional<media::Recorder::State> matchingRecorderState(State state);

    class Error final : public sturdel::Error {
    public:
        enum class Kind { recorder, unexpectedRecorderState, missingSelection, unconfiguredRecorder, unconfiguredSelector };
        static Error recorder(std::exception_ptr reason);
        static Error unexpectedRecorderState(media::Recorder::State expected, media::Recorder::State actual);
        static Error missingSelection();
        static Error unconfiguredRecorder();
        static Error unconfiguredSelector();

        Kind kind() const { return m_kind; }
        const std::exception_ptr& reason() const { return m_reason; }
        std::string description() const override { return m_description; }
        std::string domain() const override { return "Vistrel.ScreenRecordingSession.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, std::string description, std::exception_ptr reason = nullptr)
            : m_kind(kind), m_description(std::move(description)), m_reason(std::move(reason)) { }
        Kind m_kind;
        std::string m_description;
        std::exception_ptr m_reason;
    };

    using StateProperty = bindle::PropertyProxy<ScreenRecordingSession, State>;
    using DurationProperty = bindle::PropertyProxy<ScreenRecordingSession, std::optional<double>>;

    static std::shared_ptr<ScreenRecordingSession> make(std::weak_ptr<ScreenRecordingSessionDelegate> delegate,
        std::shared_ptr<ScreenSelector> selector, std::shared_ptr<media::Recorder> recorder, std::optional<double> recordingDuration,
        std::shared_ptr<ScreenRecordingSessionScheduler> scheduler = nullptr);
    ~ScreenRecordingSession();
    ScreenRecordingSession(const ScreenRecordingSession&) = delete;
    ScreenRecordingSession& operator=(const ScreenRecordingSession&) = delete;

    std::shared_ptr<ScreenRecordingSessionDelegate> delegate() const { return m_synchronized.delegate.get().lock(); }
    void setDelegate(std::weak_ptr<ScreenRecordingSessionDelegate> delegate) { m_synchronized.delegate.set(std::move(delegate)); }
    std::shared_ptr<ScreenSelector> selector() const { return m_synchronized.selector.get(); }
    // Only while ready.
    void set(std::shared_ptr<ScreenSelector> selector);
    std::shared_ptr<media::Recorder> recorder() const { return m_synchronized.recorder.get(); }
    // Only while ready or selecting.
    void set(std::shared_ptr<media::Recorder> recorder);

    std::optional<double> recordingCountdown() const { return m_synchronized.recordingCountdown.get(); }
    void setRecordingCountdown(std::optional<double> seconds);
    std::optional<double> recordingDuration() const { return m_synchronized.recordingDuration.get(); }
    void setRecordingDuration(std::optional<double> seconds);
    // When recording began; while counting, when the countdown ends. Monotonic.
    std::optional<ScreenRecordingSessionScheduler::Clock::time_point> recordingTime() const
    {
        return m_synchronized.recordingTime.get();
    }

    // The session's clock, the one `recordingTime` is read on.
    ScreenRecordingSessionScheduler::Clock::time_point now() const { return m_scheduler->now(); }
    State state() const { return m_synchronized.state.get(); }
    bool isSelecting() const { return state() == State::selecting; }
    bool isCounting() const { return state() == State::counting; }
    bool isRecording() const { return state() == State::recording; }
    std::exception_ptr error() const { return m_synchronized.error.get(); }
    bool hasTimer() const { return static_cast<bool>(m_synchronized.timer.get()); }

    void select();
    // Needs a selection; counts down first when a countdown above 0 is set.
    void record();
    void stop();
    void cancel();

    std::shared_ptr<StateProperty> reactiveState();
    std::shared_ptr<DurationProperty> reactiveRecordingDuration();

private:
    using TimePoint = ScreenRecordingSessionScheduler::Clock::time_point;

    explicit ScreenRecordingSession(std::shared_ptr<ScreenRecordingSessionScheduler> scheduler) : m_scheduler(std::move(scheduler)) { }

    void setState(State state);
    void setError(std::exception_ptr error);
    void updateState(State from, State to);
    void updateTimer();
    void setRecordingTime(std::optional<TimePoint> time);
    void startRecording();
    void synchronizeState(media::Recorder::State recorderState);
    void installSelector(std::shared_ptr<ScreenSelector> selector);
    void installRecorder(std::shared_ptr<media::Recorder> recorder);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::weak_ptr<ScreenRecordingSessionDelegate>> delegate { {}, lock() };
        sturdel::Atomic<std::shared_ptr<ScreenSelector>> selector { nullptr, lock() };
        sturdel::Atomic<std::shared_ptr<media::Recorder>> recorder { nullptr, lock() };
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
        sturdel::Atomic<std::optional<double>> recordingCountdown { std::nullopt, lock() };
        sturdel::Atomic<std::optional<double>> recordingDuration { std::nullopt, lock() };
        sturdel::Atomic<std::optional<TimePoint>> recordingTime { std::nullopt, lock() };
        sturdel::Atomic<std::function<void()>> timer { nullptr, lock() };
        // A capturing recorder has not yet handed over its first frame: its length
        // limit waits for it.
        sturdel::Atomic<bool> awaitingFirstFrame { false, lock() };
    };
    struct Harkline {
        bindle::AutodisposablePtr selector;
        bindle::AutodisposablePtr recorder;
        bindle::AutodisposablePtr firstFrame;
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<std::optional<double>>::Pipe recordingDuration = platform::reactive::Signal<std::optional<double>>::pipe();
    };

    Harkline m_harkline;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
    std::shared_ptr<ScreenRecordingSessionScheduler> m_scheduler;
};

}
