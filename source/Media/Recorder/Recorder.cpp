#include "Media/Recorder/Recorder.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Writer/Input.hpp"

#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Reactive/Disposable.hpp"

#include <charconv>

namespace media {

using platform::reactive::Handlers;
using platform::reactive::NoError;

namespace {

// A time as "%.3f" seconds, whatever the locale.
std::string secondsText(const platform::media::MediaTime& time)
{
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, time.seconds(), std::chars_format::fixed, 3);
    return std::string(digits, result.ptr);
}

std::optional<Captor::State> matchingCaptorState(Recorder::State state)
{
    switch (state) {
    case Recorder::State::recording:
        return Captor::State::capturing;
    case Recorder::State::failed:
        return std::nullopt;
    default:
        return Captor::State::idle;
    }
}

std::optional<Writer::State> matchingWriterState(Recorder::State state)
{
    switch (state) {
    case Recorder::State::ready:
        return Writer::State::ready;
    case Recorder::State::recording:
        return Writer::State::writing;
    case Recorder::State::finished:
        return Writer::State::finished;
    case Recorder::State::cancelled:
        return Writer::State::cancelled;
    default:
        return std::nullopt;
    }
}

}

std::string_view Recorder::rawValue(State state)
{
    switch (state) {
    case State::ready:
        return "ready";
    case State::recording:
        return "recording";
    case State::finishing:
        return "finishing";
    case State::finished:
        return "finished";
    case State::cancelling:
        return "cancelling";
    case State::cancelled:
        return "cancelled";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

Recorder::Error Recorder::Error::unexpectedStateChange(State from, State to)
{
    return Error(Kind::unexpectedStateChange, "unexpectedStateChange(from: " + std::string(rawValue(from)) + ", to: " + std::string(rawValue(to)) + ")");
}

Recorder::Error Recorder::Error::captor(std::exception_ptr reason)
{
    return Error(Kind::captor, "captor(reason: " + describeError(reason) + ")", reason);
}

Recorder::Error Recorder::Error::writer(std::exception_ptr reason)
{
    return Error(Kind::writer, "writer(reason: " + describeError(reason) + ")", reason);
}

Recorder::Error Recorder::Error::unexpectedCaptorState(Captor::State expected, Captor::State actual)
{
    return Error(Kind::unexpectedCaptorState,
        "unexpectedCaptorState(expected: " + std::string(Captor::name(expected)) + ", actual: " + std::string(Captor::name(actual)) + ")");
}

Recorder::Error Recorder::Error::unexpectedWriterState(Writer::State expected, Writer::State actual)
{
    return Error(Kind::unexpectedWriterState,
        "unexpectedWriterState(expected: " + std::string(Writer::name(expected)) + ", actual: " + std::string(Writer::name(actual)) + ")");
}

std::shared_ptr<Recorder> Recorder::make(std::shared_ptr<Captor> captor, std::shared_ptr<Writer> writer)
{
    auto recorder = std::shared_ptr<Recorder>(new Recorder(std::move(captor), std::move(writer)));
    recorder->subscribe();
    return recorder;
}

Recorder::~Recorder()
{
    m_dropPipe.input.sendCompleted();
}

void Recorder::subscribe()
{
    // Partner events count until the first terminal state and are dropped after it.
    // The subscriptions themselves end with the recorder: ending them from inside a
    // delivery would take the partners' signal locks in the opposite order to their
    // own deliveries.
    std::weak_ptr<Recorder> weakSelf = weak_from_this();
    auto captorSubscriptions = platform::reactive::CompositeDisposable::make();
    *captorSubscriptions += m_captor->reactiveState()->signal().observeValues([weakSelf](const Captor::State& state) {
        if (auto self = weakSelf.lock(); self && !isTerminated(self->state()))
            self->synchronizeState(state);
    });
    *captorSubscriptions += m_captor->reactiveDidCapture().observeValues([weakSelf](const SampleBufferPtr& sample) {
        if (auto self = weakSelf.lock(); self && !isTerminated(self->state()))
            self->receive(sample);
        else if (self)
            self->drop(sample);
    });
    m_harkline.captor = bindle::autodispose(captorSubscriptions);

    // The captor leaves out the frames the writer would refuse, rather than spend a
    // capture and a render on each.
    m_captor->setConsumerRoom([weakWriter = std::weak_ptr<Writer>(m_writer)]() -> std::optional<std::int64_t> {
        auto writer = weakWriter.lock();
        auto input = writer ? writer->input() : nullptr;
        return input ? input->room() : std::nullopt;
    });

    m_harkline.writer = bindle::autodispose(m_writer->reactiveState()->signal().observeValues([weakSelf](const Writer::State& state) {
        if (auto self = weakSelf.lock(); self && !isTerminated(self->state()))
            self->synchronizeState(state);
    }));
}

void Recorder::start()
{
    setState(State::recording, {State::ready});
}

void Recorder::stop()
{
    setState(State::finishing, {State::recording});
}

void Recorder::cancel()
{
    setState(State::cancelling, {State::ready, State::recording, State::finishing});
}

void Recorder::setState(State to, std::initializer_list<State> from)
{
    std::optional<State> old = m_synchronized.atomic([&](Synchronized& synchronized) -> std::optional<State> {
        const State current = synchronized.state.unwrapped();
        if (from.size() && std::find(from.begin(), from.end(), current) == from.end())
            return std::nullopt;
        synchronized.state.unwrapped() = to;
        return current;
    });
    if (!old)
        return;
    updateState(*old, to);
    if (to == State::failed)
        logError([&] { return "Recorder was interrupted with error: " + describeError(error()); });
    // A change made inside `updateState` has sent its own value; this one is stale.
    if (state() == to)
        m_pipe.input.send(to);
    if (isTerminated(to))
        m_pipe.input.sendCompleted();
}

void Recorder::setError(std::exception_ptr error)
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

void Recorder::updateState(State from, State to)
{
    logInfo([&] { return "Recorder updating state from: " + std::string(rawValue(from)) + ", to: " + std::string(rawValue(to)); });
    if (to == State::recording && from == State::ready)
        startRecording();
    else if (to == State::finishing && from == State::recording)
        stopRecording();
    else if (to == State::cancelling && from == State::ready)
        setState(State::cancelled);
    else if (to == State::cancelling || to == State::failed)
        cancelRecording();
    else
        setError(std::make_exception_ptr(Error::unexpectedStateChange(from, to)));
}

void Recorder::synchronizeState(Captor::State captorState)
{
    const State current = state();
    if (captorState == Captor::State::interrupted && current == State::recording) {
        // The recording ends normally with what was written.
        setState(State::finishing, {State::recording});
        return;
    }
    auto expected = matchingCaptorState(current);
    if (expected && *expected != captorState)
        setError(std::make_exception_ptr(Error::unexpectedCaptorState(*expected, captorState)));
}

void Recorder::synchronizeState(Writer::State writerState)
{
    if (writerState == Writer::State::failed) {
        setError(std::make_exception_ptr(Error::writer(m_writer->error())));
        return;
    }
    const State current = state();
    if (current == State::finishing && writerState == Writer::State::finished) {
        setState(State::finished, {State::finishing});
        return;
    }
    if (current == State::cancelling && writerState == Writer::State::cancelled) {
        setState(State::cancelled, {State::cancelling});
        return;
    }
    auto expected = matchingWriterState(current);
    if (expected && *expected != writerState)
        setError(std::make_exception_ptr(Error::unexpectedWriterState(*expected, writerState)));
}

void Recorder::startRecording()
{
    m_writer->start();
    m_captor->start();
}

void Recorder::stopRecording()
{
    m_writer->stop();
    m_captor->stop();
}

void Recorder::cancelRecording()
{
    // A writer that has ended has nothing to cancel; asking it would take its lock
    // inside its own state delivery.
    if (!Writer::isTerminated(m_writer->state()))
        m_writer->cancel();
    m_captor->stop();
}

void Recorder::receive(const SampleBufferPtr& sample)
{
    const platform::media::MediaTime time = sample->presentationTimeStamp();
    // Compared with the last sample passed on: the writer refuses a time that goes back.
    if (m_lastWrittenTime && !(time > *m_lastWrittenTime)) {
        logInfo([&] { return "The captured sample pts: " + secondsText(time) + " has invalid timestamp and will be dropped."; });
        drop(sample);
        return;
    }
    m_lastWrittenTime = time;
    const auto now = std::chrono::steady_clock::now();
    if (m_healthCheckDue < now) {
        m_healthCheckDue = now + std::chrono::seconds(1);
        logDebug([] { return std::string("Recorder health check…"); });
    }
    write(sample);
}

void Recorder::write(const SampleBufferPtr& sample)
{
    if (m_writer->write(sample)) {
        if (m_refusedSamples > 1)
            logInfo([&] {
                return std::to_string(m_refusedSamples) + " samples up to pts: " + secondsText(*m_lastRefusedTime)
                    + " couldn't be written into " + m_writer->typeName() + " and were dropped.";
            });
        m_refusedSamples = 0;
        return;
    }
    const Writer::State writerState = m_writer->state();
    if (Writer::isTerminated(writerState)) {
        logWarning([&] {
            return "Sample pts: " + secondsText(sample->presentationTimeStamp()) + " couldn't be written into " + m_writer->typeName()
                + " as it's already terminated with state: " + std::string(Writer::name(writerState));
        });
        drop(sample);
        return;
    }
    // A writer running behind refuses frame after frame: one line when it starts,
    // one when it takes samples again.
    m_lastRefusedTime = sample->presentationTimeStamp();
    if (m_refusedSamples++ == 0)
        logInfo([&] { return "Sample pts: " + secondsText(sample->presentationTimeStamp()) + " couldn't be written into " + m_writer->typeName() + " and was dropped."; });
    drop(sample);
}

std::shared_ptr<Recorder::StateProperty> Recorder::reactiveState()
{
    return bindle::property<Recorder, State>(shared_from_this(),
        bindle::PropertyAccessor<Recorder, State>::of(&Recorder::state, std::string("state")), m_pipe.output);
}

}
