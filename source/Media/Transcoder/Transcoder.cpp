#include "Media/Transcoder/Transcoder.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Queue.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/SignalCore.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace media {

using platform::reactive::Handlers;
using platform::reactive::NoError;

namespace {

constexpr std::string_view transcoderTypeName = "Transcoder";
// The push loop's pause when the reader has nothing yet, and before offering a
// refused sample again.
constexpr auto pushBackoff = std::chrono::milliseconds(1);

// Runs `body` on the transcoder if it still exists, from an observer of one of its
// ends' signals. The hold taken meanwhile may become the last one (its owner letting go
// on another thread); its release cancels the ends, taking their locks, which those ends
// hold while they send. So it is let go only once this thread is out of every delivery,
// never while the delivering signal holds its lock.
template<typename Body>
void withTranscoder(const std::weak_ptr<Transcoder>& weak, Body&& body)
{
    auto self = weak.lock();
    if (!self)
        return;
    platform::reactive::afterDeliveries([self] { });
    body(*self);
}

}

std::string_view Transcoder::name(State state)
{
    switch (state) {
    case State::ready:
        return "ready";
    case State::transcoding:
        return "transcoding";
    case State::finished:
        return "finished";
    case State::cancelled:
        return "cancelled";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

Transcoder::Error Transcoder::Error::invalidState(State state, Reader::State reader, Writer::State writer)
{
    Error error(Kind::invalidState);
    error.m_state = state;
    error.m_readerState = reader;
    error.m_writerState = writer;
    return error;
}

Transcoder::Error Transcoder::Error::readerFailed(std::exception_ptr reason)
{
    Error error(Kind::readerFailed);
    error.m_reason = std::move(reason);
    return error;
}

Transcoder::Error Transcoder::Error::writerFailed(std::exception_ptr reason)
{
    Error error(Kind::writerFailed);
    error.m_reason = std::move(reason);
    return error;
}

Transcoder::Error Transcoder::Error::requestFailed(std::exception_ptr reason)
{
    Error error(Kind::requestFailed);
    error.m_reason = std::move(reason);
    return error;
}

std::string Transcoder::Error::description() const
{
    switch (m_kind) {
    case Kind::invalidState:
        return "invalidState(state: " + std::string(name(m_state)) + ", reader: " + std::string(Reader::name(m_readerState))
            + ", writer: " + std::string(Writer::name(m_writerState)) + ")";
    case Kind::readerFailed:
        return "readerFailed(reason: " + describeError(m_reason) + ")";
    case Kind::writerFailed:
        return "writerFailed(reason: " + describeError(m_reason) + ")";
    case Kind::requestFailed:
        return "requestFailed(reason: " + describeError(m_reason) + ")";
    }
    return "unknown";
}

std::shared_ptr<Transcoder> Transcoder::make(std::shared_ptr<Reader> reader, std::shared_ptr<Writer> writer, Mode mode,
    std::shared_ptr<Queue> queue, Filter filter)
{
    auto transcoder = std::shared_ptr<Transcoder>(new Transcoder(std::move(reader), std::move(writer), mode, std::move(queue), std::move(filter)));
    std::weak_ptr<Transcoder> weak = transcoder;
    auto onState = [weak](const auto&) { withTranscoder(weak, [](Transcoder& self) { self.synchronizeState(); }); };
    auto onProgress = [weak](const double&) { withTranscoder(weak, [](Transcoder& self) { self.synchronizeProgress(); }); };
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    subscriptions->add(transcoder->m_reader->reactiveState()->signal().observeValues(onState));
    subscriptions->add(transcoder->m_writer->reactiveState()->signal().observeValues(onState));
    subscriptions->add(transcoder->m_reader->reactiveProgress()->signal().observeValues(onProgress));
    subscriptions->add(transcoder->m_writer->reactiveProgress()->signal().observeValues(onProgress));
    transcoder->m_harkline = bindle::autodispose(subscriptions);
    transcoder->synchronizeState();
    transcoder->synchronizeProgress();
    return transcoder;
}

Transcoder::Transcoder(std::shared_ptr<Reader> reader, std::shared_ptr<Writer> writer, Mode mode, std::shared_ptr<Queue> queue, Filter filter)
    : m_reader(std::move(reader))
    , m_writer(std::move(writer))
    , m_mode(mode)
    , m_queue(std::move(queue))
    , m_filter(std::move(filter))
{
}

Transcoder::~Transcoder()
{
    // The transcoder is final and cancelling needs nothing of a subclass, so this is
    // safe here; the loops hold it weakly and end at their next test.
    cancel();
}

void Transcoder::run(const std::function<void()>& block)
{
    std::vector<std::function<void()>> actions;
    {
        auto release = m_lock.scoped();
        ++m_depth;
        block();
        if (--m_depth == 0)
            actions.swap(m_deferred);
    }
    // Calls into the reader, the writer and observers run with the lock released, so
    // their own locks are never taken inside this one (their reports take this one).
    for (auto& action : actions)
        action();
}

void Transcoder::defer(std::function<void()> action)
{
    m_deferred.push_back(std::move(action));
}

void Transcoder::setState(State state, std::exception_ptr error)
{
    m_synchronized.atomic([&](Synchronized& synchronized) {
        synchronized.state.unwrapped() = state;
        if (state == State::failed)
            synchronized.error.unwrapped() = std::move(error);
    });
    didSet(state);
}

void Transcoder::start()
{
    run([&] {
        if (state() != State::ready)
            return;
        setState(State::transcoding);
        defer([this] {
            // Each start runs outside the lock: the reader may fail inside its own
            // start, or a cancel from another thread may land before or between the
            // starts. The end that such a change cancelled may not have started yet,
            // so after each start whichever end is still going is cancelled here.
            m_reader->start();
            if (cancelEndsUnlessTranscoding())
                return;
            m_writer->start();
            if (cancelEndsUnlessTranscoding())
                return;
            if (m_mode == Mode::pull)
                runPullTranscodeLoop();
            else
                runPushTranscodeLoop();
        });
    });
}

bool Transcoder::cancelEndsUnlessTranscoding()
{
    if (state() == State::transcoding)
        return false;
    if (!Reader::isTerminated(m_reader->state()))
        m_reader->cancel();
    if (!Writer::isTerminated(m_writer->state()))
        m_writer->cancel();
    return true;
}

void Transcoder::stop()
{
    run([&] {
        if (state() != State::transcoding || m_isStopping.load())
            return;
        m_isStopping.store(true);
        defer([this] { m_writer->stop(); });
    });
}

void Transcoder::cancel()
{
    run([&] {
        if (state() != State::transcoding)
            return;
        setState(State::cancelled);
    });
}

void Transcoder::fail(std::exception_ptr error)
{
    run([&] {
        if (isTerminated(state()))
            return;
        setState(State::failed, std::move(error));
    });
}

void Transcoder::didSet(State newState)
{
    if (newState == State::failed)
        logError([&] { return std::string(transcoderTypeName) + " failed with error: " + describeError(m_synchronized.error.get()); });
    if (isTerminated(newState)) {
        auto request = m_request;
        defer([this, request] {
            if (!Reader::isTerminated(m_reader->state()))
                m_reader->cancel();
            if (!Writer::isTerminated(m_writer->state()))
                m_writer->cancel();
            if (request)
                request->cancel();
        });
    }
    defer([this, newState] {
        if (state() == newState)
            m_pipe.state.input.send(newState);
        if (isTerminated(newState)) {
            m_pipe.state.input.sendCompleted();
            m_pipe.progress.input.sendCompleted();
        }
    });
}

void Transcoder::synchronizeState()
{
    run([&] {
        const State current = m_synchronized.state.unwrapped();
        if (isTerminated(current))
            return;
        const Reader::State r = m_reader->state();
        const Writer::State w = m_writer->state();
        const bool transcoding = current == State::transcoding;
        if (transcoding && r == Reader::State::finished && w == Writer::State::writing) {
            stop();
        } else if (transcoding && r == Reader::State::finished && w == Writer::State::finished) {
            if (m_synchronized.atomic([](Synchronized& synchronized) {
                    if (synchronized.state.unwrapped() != State::transcoding)
                        return false;
                    synchronized.state.unwrapped() = State::finished;
                    return true;
                }))
                didSet(State::finished);
        } else if (r == Reader::State::failed) {
            fail(std::make_exception_ptr(Error::readerFailed(m_reader->error())));
        } else if (w == Writer::State::failed) {
            fail(std::make_exception_ptr(Error::writerFailed(m_writer->error())));
        } else if (m_request && m_request->state() == Input::Request::State::failed && !m_filterThrew.load()) {
            fail(std::make_exception_ptr(Error::requestFailed(m_request->error())));
        } else if (transcoding && (r == Reader::State::cancelled || w == Writer::State::cancelled)) {
            // Cancelled by another party: nothing more can move.
            cancel();
        } else if (transcoding && w == Writer::State::finished) {
            // The writer ended before the reader had delivered everything.
            fail(std::make_exception_ptr(Error::invalidState(current, r, w)));
        } else if (current == State::ready && r != Reader::State::ready && w != Writer::State::ready) {
            fail(std::make_exception_ptr(Error::invalidState(current, r, w)));
        }
    });
}

void Transcoder::synchronizeProgress()
{
    const double r = m_reader->progress();
    const double w = m_writer->progress();
    const double old = progress();
    // The reader counts one third, the writer two thirds, never ahead of the reader.
    const double candidate = (r + 2.0 * std::min(r, w)) / 3.0;
    const double next = std::max(old, candidate);
    const bool changed = m_synchronized.atomic([&](Synchronized& synchronized) {
        if (synchronized.progress.unwrapped() != old)
            return false;
        synchronized.progress.unwrapped() = next;
        return next != old;
    });
    if (changed)
        m_pipe.progress.input.send(next);
}

Input::Response Transcoder::pullResponse()
{
    if (state() != State::transcoding || m_isStopping.load())
        return Input::Response::finish();
    auto sample = m_reader->read();
    if (!sample)
        return Input::Response::wait();
    if (m_filter) {
        try {
            sample = m_filter(sample);
        } catch (...) {
            m_filterThrew.store(true);
            throw;
        }
    }
    return Input::Response::write(std::move(sample));
}

void Transcoder::runPullTranscodeLoop()
{
    // Made outside the lock: the request's first steps send signals whose observers
    // (this transcoder among them) take it.
    std::weak_ptr<Transcoder> weak = weak_from_this();
    auto request = m_writer->input()->write(m_queue, [weak]() -> Input::Response {
        auto self = weak.lock();
        if (!self)
            return Input::Response::finish();
        return self->pullResponse();
    });
    auto observation = bindle::autodispose(request->reactiveState()->signal().observeValues([weak](const Input::Request::State&) {
        withTranscoder(weak, [](Transcoder& self) { self.synchronizeState(); });
    }));
    run([&] {
        m_request = request;
        m_requestObservation = observation;
        // The transcoder may have ended meanwhile; its end cancels the request too.
        if (isTerminated(state()))
            defer([request] { request->cancel(); });
    });
    // A request that failed at once sent its state before anyone listened.
    synchronizeState();
}

void Transcoder::runPushTranscodeLoop()
{
    // The loop sleeps while the reader has nothing: a thread of its own unless the
    // caller chose a queue.
    auto queue = m_queue ? m_queue : Queue::ownThread(std::string(transcoderTypeName));
    std::weak_ptr<Transcoder> weak = weak_from_this();
    queue->async([weak] {
        auto canGoOn = [](const Transcoder& self) {
            return self.state() == State::transcoding && !self.m_isStopping.load() && self.m_reader->state() == Reader::State::reading
                && self.m_writer->state() == Writer::State::writing;
        };
        while (true) {
            SampleBufferPtr sample;
            {
                auto self = weak.lock();
                if (!self || !canGoOn(*self))
                    return;
                sample = self->m_reader->read();
                if (sample && self->m_filter) {
                    try {
                        sample = self->m_filter(sample);
                    } catch (...) {
                        self->fail(std::current_exception());
                        continue;
                    }
                }
            }
            if (!sample) {
                std::this_thread::sleep_for(pushBackoff);
                continue;
            }
            // Offered until the writer takes it or stops writing; the transcoder is not
            // held meanwhile, so releasing it still cancels both ends.
            while (true) {
                auto self = weak.lock();
                if (!self) {
                    logWarning([] { return std::string(transcoderTypeName) + " was released before the writer took a sample; the sample is dropped…"; });
                    return;
                }
                if (self->m_writer->write(sample))
                    break;
                if (self->m_writer->state() != Writer::State::writing) {
                    logWarning([] { return std::string(transcoderTypeName) + " dropped a sample the writer refused before it stopped writing…"; });
                    break;
                }
                self.reset();
                std::this_thread::sleep_for(pushBackoff);
            }
        }
    });
}

std::shared_ptr<Transcoder::StateProperty> Transcoder::reactiveState()
{
    return bindle::property<Transcoder, State>(shared_from_this(), bindle::PropertyAccessor<Transcoder, State>::of(&Transcoder::state, std::string("state")), m_pipe.state.output);
}

std::shared_ptr<Transcoder::ProgressProperty> Transcoder::reactiveProgress()
{
    return bindle::property<Transcoder, double>(shared_from_this(), bindle::PropertyAccessor<Transcoder, double>::of(&Transcoder::progress, std::string("progress")), m_pipe.progress.output);
}

}
