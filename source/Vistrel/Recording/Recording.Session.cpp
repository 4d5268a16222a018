#include "Vistrel/Recording/Recording.Session.hpp"

#include "Media/ErrorText.hpp"
#include "Petrin/Foundation/TimerSchedule.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Selector/Selector.hpp"
#include "Vistrel/Vistrel.hpp"

#include <algorithm>
#include <array>

namespace vistrel {

using RecorderState = media::Recorder::State;

namespace {

class TimerScheduler final : public ScreenRecordingSessionScheduler {
public:
    Clock::time_point now() override { return Clock::now(); }
    std::function<void()> schedule(double delay, std::function<void()> handler) override
    {
        auto timer = petrin::TimerSchedule::scheduleWithDelay(delay, std::move(handler));
        return [timer] { timer->invalidate(); };
    }
};

constexpr std::array<std::string_view, 9> stateTexts = {
    "ready", "selecting", "counting", "recording", "finishing", "finished", "cancelling", "cancelled", "failed"};

double seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

}

std::shared_ptr<ScreenRecordingSessionScheduler> ScreenRecordingSessionScheduler::timers()
{
    static auto scheduler = std::make_shared<TimerScheduler>();
    return scheduler;
}

std::string_view ScreenRecordingSession::rawValue(State state) { return stateTexts[static_cast<std::size_t>(state)]; }

std::optional<ScreenRecordingSession::State> ScreenRecordingSession::fromRawValue(std::string_view text)
{
    for (std::size_t i = 0; i < stateTexts.size(); ++i) {
        if (stateTexts[i] == text)
            return static_cast<State>(i);
    }
    return std::nullopt;
}

std::optional<RecorderState> ScreenRecordingSession::matchingRecorderState(State state)
{
    switch (state) {
    case State::ready:
    case State::selecting:
    case State::counting:
        return RecorderState::ready;
    case State::recording:
        return RecorderState::recording;
    case State::finishing:
        return RecorderState::finishing;
    case State::finished:
        return RecorderState::finished;
    case State::cancelling:
        return RecorderState::cancelling;
    case State::cancelled:
        return RecorderState::cancelled;
    case State::failed:
        return std::nullopt;
    }
    return std::nullopt;
}

ScreenRecordingSession::Error ScreenRecordingSession::Error::recorder(std::exception_ptr reason)
{
    return Error(Kind::recorder, "recorder(reason: " + (reason ? media::describeError(reason) : std::string("nil")) + ")", reason);
}

ScreenRecordingSession::Error ScreenRecordingSession::Error::unexpectedRecorderState(RecorderState expected, RecorderState actual)
{
    return Error(Kind::unexpectedRecorderState, "unexpectedRecorderState(expected: " + std::string(media::Recorder::rawValue(expected))
            + ", actual: " + std::string(media::Recorder::rawValue(actual)) + ")");
}

ScreenRecordingSession::Error ScreenRecordingSession::Error::missingSelection() { return Error(Kind::missingSelection, "missingSelection"); }

ScreenRecordingSession::Error ScreenRecordingSession::Error::unconfiguredRecorder()
{
    return Error(Kind::unconfiguredRecorder, "unconfiguredRecorder");
}

ScreenRecordingSession::Error ScreenRecordingSession::Error::unconfiguredSelector()
{
    return Error(Kind::unconfiguredSelector, "unconfiguredSelector");
}

std::shared_ptr<ScreenRecordingSession> ScreenRecordingSession::make(std::weak_ptr<ScreenRecordingSessionDelegate> delegate,
    std::shared_ptr<ScreenSelector> selector, std::shared_ptr<media::Recorder> recorder, std::optional<double> recordingDuration,
    std::shared_ptr<ScreenRecordingSessionScheduler> scheduler)
{
    auto session = std::shared_ptr<ScreenRecordingSession>(
        new ScreenRecordingSession(scheduler ? std::move(scheduler) : ScreenRecordingSessionScheduler::timers()));
    session->setDelegate(std::move(delegate));
    session->installSelector(std::move(selector));
    session->installRecorder(std::move(recorder));
    session->setRecordingDuration(recordingDuration);
    return session;
}

ScreenRecordingSession::~ScreenRecordingSession() = default;

void ScreenRecordingSession::set(std::shared_ptr<ScreenSelector> selector)
{
    if (state() == State::ready)
        installSelector(std::move(selector));
}

void ScreenRecordingSession::set(std::shared_ptr<media::Recorder> recorder)
{
    auto current = state();
    if (current == State::ready || current == State::selecting)
        installRecorder(std::move(recorder));
}

void ScreenRecordingSession::setRecordingCountdown(std::optional<double> seconds)
{
    m_synchronized.recordingCountdown.set(seconds);
    updateTimer();
}

void ScreenRecordingSession::setRecordingDuration(std::optional<double> seconds)
{
    m_synchronized.recordingDuration.set(seconds);
    m_pipe.recordingDuration.input.send(seconds);
    updateTimer();
}

void ScreenRecordingSession::setRecordingTime(std::optional<TimePoint> time)
{
    m_synchronized.recordingTime.set(time);
    updateTimer();
}

void ScreenRecordingSession::select()
{
    if (state() != State::ready)
        return;
    if (!selector()) {
        std::shared_ptr<ScreenSelector> selector;
        if (auto delegate = this->delegate()) {
            try {
                selector = delegate->selectorFor(*this);
            } catch (...) {
                setError(std::current_exception());
                return;
            }
        }
        installSelector(std::move(selector));
    }
    setState(State::selecting);
}

void ScreenRecordingSession::record()
{
    // Nothing to record yet: a click on nothing in window mode must not start a
    // countdown that can only fail.
    auto selector = this->selector();
    if (!selector || !selector->selection())
        return;
    if (recordingCountdown().value_or(0) > 0)
        setState(State::counting);
    else
        startRecording();
}

void ScreenRecordingSession::stop()
{
    if (state() == State::recording)
        setState(State::finishing);
}

void ScreenRecordingSession::cancel()
{
    switch (state()) {
    case State::ready:
    case State::selecting:
    case State::counting:
    case State::recording:
    case State::finishing:
        setState(State::cancelling);
        break;
    default:
        break;
    }
}

void ScreenRecordingSession::startRecording()
{
    auto selector = this->selector();
    auto selection = selector ? selector->selection() : std::nullopt;
    if (!selection) {
        if (state() == State::counting)
            setError(std::make_exception_ptr(Error::missingSelection()));
        return;
    }
    if (!recorder()) {
        std::shared_ptr<media::Recorder> recorder;
        if (auto delegate = this->delegate()) {
            try {
                recorder = delegate->recorderFor(*this, *selection);
            } catch (...) {
                setError(std::current_exception());
                return;
            }
        }
        installRecorder(std::move(recorder));
    }
    setState(State::recording);
}

void ScreenRecordingSession::setState(State state)
{
    const State old = m_synchronized.atomic([&](Synchronized& synchronized) { return std::exchange(synchronized.state.unwrapped(), state); });
    if (state == State::failed) {
        logError([&] {
            auto error = this->error();
            return "Screen recording session has failed with " + (error ? "error: " + media::describeError(error) + "." : std::string("unknown error."));
        });
    } else {
        logInfo([&] {
            return "Screen recording session changed state: " + std::string(rawValue(old)) + " \u2192 " + std::string(rawValue(state)) + ".";
        });
    }
    updateState(old, state);
    updateTimer();
    // A change made inside the effects has sent its own state; this one is stale.
    if (this->state() == state)
        m_pipe.state.input.send(state);
    if (isTerminated(state))
        m_pipe.state.input.sendCompleted();
}

void ScreenRecordingSession::setError(std::exception_ptr error)
{
    const bool stored = m_synchronized.atomic([&](Synchronized& synchronized) {
        if (isTerminated(synchronized.state.unwrapped()))
            return false;
        synchronized.error.unwrapped() = std::move(error);
        return true;
    });
    if (stored)
        setState(State::failed);
}

void ScreenRecordingSession::updateState(State from, State to)
{
    const bool beforeRecording = from == State::selecting || from == State::counting;
    auto selector = this->selector();
    auto recorder = this->recorder();

    if (from == State::ready && to == State::selecting && !selector) {
        setError(std::make_exception_ptr(Error::unconfiguredSelector()));
        return;
    }
    if (beforeRecording && to == State::recording && !recorder) {
        setError(std::make_exception_ptr(Error::unconfiguredRecorder()));
        return;
    }

    if (selector) {
        if (from == State::ready && to == State::selecting)
            selector->setVisible(true);
        else if (beforeRecording && (to == State::counting || to == State::recording))
            selector->setEnabled(false);
        else if (to == State::finished || to == State::cancelled || to == State::failed)
            selector->setVisible(false);
    }

    if (from == State::selecting && to == State::counting)
        setRecordingTime(m_scheduler->now()
            + std::chrono::duration_cast<ScreenRecordingSessionScheduler::Clock::duration>(
                std::chrono::duration<double>(recordingCountdown().value_or(0))));
    else if (beforeRecording && to == State::recording)
        setRecordingTime(m_scheduler->now());

    // Nothing to wait for: no recorder has started yet.
    if ((beforeRecording || from == State::ready) && to == State::cancelling) {
        setState(State::cancelled);
        return;
    }

    if (!recorder)
        return;
    if (beforeRecording && to == State::recording)
        recorder->start();
    else if (from == State::recording && to == State::cancelling)
        recorder->cancel();
    else if (from == State::recording && to == State::finishing)
        recorder->stop();
    else if (from == State::finishing && to == State::cancelling)
        recorder->cancel();
    else if (to == State::failed && recorder->state() == media::Recorder::State::recording)
        // A failed session must not leave capture running and its file growing;
        // a recorder already finishing keeps the movie it is closing.
        recorder->cancel();
}

void ScreenRecordingSession::updateTimer()
{
    auto pending = m_synchronized.atomic([](Synchronized& synchronized) { return std::exchange(synchronized.timer.unwrapped(), nullptr); });
    if (pending)
        pending();
    const State state = this->state();
    const auto now = m_scheduler->now();
    const auto time = recordingTime();
    std::weak_ptr<ScreenRecordingSession> weak = weak_from_this();
    std::function<void()> timer;
    bool recordNow = false;
    if (state == State::counting) {
        if (recordingCountdown().value_or(0) > 0) {
            // From the countdown's end: a change while counting neither restarts nor
            // lengthens the countdown already shown.
            const double delay = time ? std::max(0.0, seconds(*time - now)) : *recordingCountdown();
            timer = m_scheduler->schedule(delay, [weak] {
                if (auto self = weak.lock())
                    self->startRecording();
            });
        } else {
            recordNow = true;
        }
    } else if (state == State::recording && recordingDuration() && !m_synchronized.awaitingFirstFrame.get()) {
        const double delay = std::max(0.0, *recordingDuration() + (time ? seconds(*time - now) : 0.0));
        timer = m_scheduler->schedule(delay, [weak] {
            if (auto self = weak.lock())
                self->stop();
        });
    }
    m_synchronized.timer.set(std::move(timer));
    if (recordNow)
        startRecording();
}

void ScreenRecordingSession::synchronizeState(RecorderState recorderState)
{
    const State state = this->state();
    if (recorderState == RecorderState::failed) {
        auto recorder = this->recorder();
        setError(std::make_exception_ptr(Error::recorder(recorder ? recorder->error() : nullptr)));
    } else if (state == State::recording && (recorderState == RecorderState::finishing || recorderState == RecorderState::finished)) {
        // The recorder ended on its own (its window went away, its screen went
        // dark): the movie up to here is the recording.
        setState(State::finishing);
        if (this->state() == State::finishing && recorderState == RecorderState::finished)
            setState(State::finished);
    } else if (state == State::finishing && recorderState == RecorderState::finished) {
        setState(State::finished);
    } else if (state == State::cancelling && recorderState == RecorderState::cancelled) {
        setState(State::cancelled);
    } else if (auto expected = matchingRecorderState(state); expected && *expected != recorderState) {
        setError(std::make_exception_ptr(Error::unexpectedRecorderState(*expected, recorderState)));
    }
}

void ScreenRecordingSession::installRecorder(std::shared_ptr<media::Recorder> recorder)
{
    m_synchronized.recorder.set(recorder);
    m_synchronized.awaitingFirstFrame.set(false);
    m_harkline.firstFrame = nullptr;
    if (!recorder) {
        m_harkline.recorder = nullptr;
        return;
    }
    std::weak_ptr<ScreenRecordingSession> weak = weak_from_this();
    auto live = [weak] {
        auto self = weak.lock();
        return self && !isTerminated(self->state());
    };
    // The capture warms up after the start returns: the recording, and the limit on
    // its length, count from the first frame taken rather than from the key press.
    if (auto const& captor = recorder->captor()) {
        m_synchronized.awaitingFirstFrame.set(true);
        m_harkline.firstFrame = bindle::autodispose(captor->reactiveDidCapture()
                                                        .take(1)
                                                        .observeOn(platform::reactive::UIScheduler::make())
                                                        .observeValues([weak](const media::SampleBufferPtr&) {
                                                            auto self = weak.lock();
                                                            if (!self)
                                                                return;
                                                            self->m_synchronized.awaitingFirstFrame.set(false);
                                                            if (self->isRecording())
                                                                self->setRecordingTime(self->m_scheduler->now());
                                                        }));
    }
    m_harkline.recorder = bindle::autodispose(recorder->reactiveState()
                                                  ->signal()
                                                  .filter([live](const RecorderState&) { return live(); })
                                                  .observeOn(platform::reactive::UIScheduler::make())
                                                  .observeValues([weak](const RecorderState& state) {
                                                      auto self = weak.lock();
                                                      if (self && !isTerminated(self->state()))
                                                          self->synchronizeState(state);
                                                  }));
}

void ScreenRecordingSession::installSelector(std::shared_ptr<ScreenSelector> selector)
{
    m_synchronized.selector.set(selector);
    if (!selector) {
        m_harkline.selector = nullptr;
        return;
    }
    std::weak_ptr<ScreenRecordingSession> weak = weak_from_this();
    m_harkline.selector = bindle::autodispose(
        selector->reactiveSelection()->signal().observeValues([weak](const std::optional<ScreenSelection>& selection) {
            auto self = weak.lock();
            if (!self || !(self->isCounting() || self->isRecording()))
                return;
            auto recorder = self->recorder();
            if (auto captor = recorder ? std::dynamic_pointer_cast<ScreenCaptor>(recorder->captor()) : nullptr)
                captor->setSelection(selection);
        }));
}

std::shared_ptr<ScreenRecordingSession::StateProperty> ScreenRecordingSession::reactiveState()
{
    return bindle::property<ScreenRecordingSession, State>(shared_from_this(),
        bindle::PropertyAccessor<ScreenRecordingSession, State>::of(&ScreenRecordingSession::state, std::string("state")),
        m_pipe.state.output);
}

std::shared_ptr<ScreenRecordingSession::DurationProperty> ScreenRecordingSession::reactiveRecordingDuration()
{
    return bindle::property<ScreenRecordingSession, std::optional<double>>(shared_from_this(),
        bindle::PropertyAccessor<ScreenRecordingSession, std::optional<double>>::of(&ScreenRecordingSession::recordingDuration,
            std::string("recordingDuration")),
        m_pipe.recordingDuration.output);
}

}
