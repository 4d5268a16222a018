#include "Media/Writer/Input.Request.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Queue.hpp"
#include "Media/Writer/Writer.hpp"

#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <chrono>
#include <thread>

namespace media {

using platform::foundation::Semaphore;
using platform::reactive::Handlers;
using platform::reactive::NoError;
using platform::reactive::Signal;
using platform::reactive::SignalProducer;
using platform::reactive::Unit;

namespace {

constexpr std::string_view requestTypeName = "Request";
constexpr auto writabilityTimeout = std::chrono::seconds(1);
// A reader that never calls its resume callback must not hold the loop for ever: the
// loop asks the read callback again after this long.
constexpr auto readerWaitTimeout = std::chrono::seconds(1);
constexpr auto readerBackoff = std::chrono::milliseconds(10);
// A sample the input refused is offered again after this pause, so a stubborn input
// costs a few warnings a millisecond apart instead of a busy spin.
constexpr auto refusedBackoff = std::chrono::milliseconds(1);

// The writer gone or ended: nothing written through this input can arrive any more.
bool writerHasEnded(const Input& input)
{
    auto writer = input.writer();
    return !writer || Writer::isTerminated(writer->state());
}

// Fires once the writer ends (or is already gone or ended).
SignalProducer<Unit, NoError> writerEnded(const Input& input)
{
    auto writer = input.writer();
    if (!writer)
        return SignalProducer<Unit, NoError>::value(Unit {});
    return writer->reactiveState()->producer().filter([](const Writer::State& state) { return Writer::isTerminated(state); }).toVoid();
}

}

std::string_view Input::Request::name(State state)
{
    switch (state) {
    case State::writing:
        return "writing";
    case State::finished:
        return "finished";
    case State::cancelled:
        return "cancelled";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

std::string Input::Request::Error::description() const
{
    if (m_kind == Kind::inputNotOpen)
        return "inputNotOpen";
    return "badState(newState: " + std::string(name(m_newState)) + ", oldState: " + std::string(name(m_oldState)) + ")";
}

std::shared_ptr<Input::Request> Input::Request::make(std::shared_ptr<Input> input, std::shared_ptr<Queue> queue, ReadCallback read)
{
    auto request = std::shared_ptr<Request>(new Request());
    const auto inputState = input->state();
    if (inputState.isReady() || inputState.isClosed()) {
        request->synchronizeState(State::failed, std::make_exception_ptr(Error::inputNotOpen()));
        return request;
    }
    std::weak_ptr<Request> weakRequest = request;
    auto subscription = input->reactiveState()->producer()
                            .filter([](const Input::State& state) { return state.isClosed(); })
                            .start(Handlers<Input::State, NoError> {
                                .value = [weakRequest](const Input::State&) {
                                    if (auto strong = weakRequest.lock())
                                        strong->cancel();
                                },
                            });
    request->m_harkline = bindle::autodispose(std::move(subscription));
    request->runWriteLoop(std::move(input), std::move(queue), std::move(read));
    return request;
}

std::shared_ptr<Input::Request> Input::Request::make(const Error& error)
{
    auto request = std::shared_ptr<Request>(new Request());
    request->synchronizeState(State::failed, std::make_exception_ptr(error));
    return request;
}

Input::Request::~Request()
{
    cancel();
}

void Input::Request::cancel()
{
    if (!isTerminated(state()))
        synchronizeState(State::cancelled, nullptr);
}

void Input::Request::synchronizeState(State next, std::exception_ptr error)
{
    auto release = m_synchronized.lock()->scoped();
    const State old = m_synchronized.state.unwrapped();
    if (isTerminated(old))
        return;
    if (old != State::writing || next == State::writing) {
        error = std::make_exception_ptr(Error::badState(next, old));
        next = State::failed;
    }
    if (next == State::failed)
        logError([&] { return std::string(requestTypeName) + " failed with error: " + describeError(error); });
    m_synchronized.state.unwrapped() = next;
    m_synchronized.error.unwrapped() = error;
    release.unlock();

    if (next != old)
        m_statePipe.input.send(next);
    if (isTerminated(next))
        m_statePipe.input.sendCompleted();
}

std::shared_ptr<Input::Request::StateProperty> Input::Request::reactiveState()
{
    return bindle::property<Request, State>(shared_from_this(), bindle::PropertyAccessor<Request, State>::of(&Request::state, std::string("state")), m_statePipe.output);
}

void Input::Request::runWriteLoop(std::shared_ptr<Input> input, std::shared_ptr<Queue> queue, ReadCallback read)
{
    if (!queue)
        queue = Queue::ownThread(std::string(requestTypeName));
    queue->async([self = shared_from_this(), input = std::move(input), read = std::move(read)] {
        SampleBufferPtr pending;
        while (!isTerminated(self->state()) && !input->state().isClosed() && !writerHasEnded(*input)) {
            if (input->state().isWritable())
                self->writeStep(input, read, pending);
            else
                self->waitForWritability(input);
        }
    });
}

void Input::Request::writeStep(const std::shared_ptr<Input>& input, const ReadCallback& read, SampleBufferPtr& pending)
{
    Response response;
    if (pending) {
        response = Response::write(pending);
    } else {
        try {
            response = read();
        } catch (...) {
            auto error = std::current_exception();
            synchronizeState(State::failed, error);
            if (auto writer = input->writer())
                writer->mediator()->run([&] { std::rethrow_exception(error); });
            return;
        }
    }

    switch (response.kind) {
    case Response::Kind::write: {
        auto sample = response.sample;
        bool ran = input->mediator()->run([&] {
            const bool written = input->state().isWritable() && input->write(sample);
            pending = written ? nullptr : sample;
        });
        // With the writer gone the sample stays pending too: it was not written, and
        // the loop ends at its next test.
        if (!ran)
            pending = sample;
        if (pending) {
            logWarning([] { return std::string("Write (pull-mode) request unexpectedly failed to write a sample, will retry…"); });
            std::this_thread::sleep_for(refusedBackoff);
        }
        break;
    }
    case Response::Kind::wait:
        logDebug([&] { return std::string(requestTypeName) + " is waiting for " + (response.waitCallback ? "reader callback" : "10 ms") + "…"; });
        if (!response.waitCallback)
            std::this_thread::sleep_for(readerBackoff);
        else
            waitForReader(input, response.waitCallback);
        break;
    case Response::Kind::finish:
        synchronizeState(State::finished, nullptr);
        input->close();
        break;
    }
}

void Input::Request::waitForWritability(const std::shared_ptr<Input>& input)
{
    // A semaphore per wait: a count left by a wait that timed out never cuts the next one short.
    auto semaphore = Semaphore::make();
    auto signal = [semaphore] { semaphore->signal(); };
    auto requestEnded = reactiveState()->producer().filter([](const State& state) { return isTerminated(state); }).toVoid();
    auto inputReady = input->reactiveState()->producer().filter([](const Input::State& state) { return state.isWritable() || state.isClosed(); }).toVoid();
    auto observation = SignalProducer<Unit, NoError>::merge({ requestEnded, inputReady, writerEnded(*input) })
                           .take(1)
                           .start(Handlers<Unit, NoError> { .completed = signal, .interrupted = signal });
    if (!semaphore->wait(writabilityTimeout))
        logWarning([] { return std::string("Write (pull-mode) request timed out waiting for isWritable status, this is likely to be a bug…"); });
    if (observation)
        observation->dispose();
}

void Input::Request::waitForReader(const std::shared_ptr<Input>& input, const Response::WaitCallback& callback)
{
    auto semaphore = Semaphore::make();
    auto resumed = Signal<Unit, NoError>::pipe();
    auto requestEnded = reactiveState()->producer().filter([](const State& state) { return isTerminated(state); }).toVoid();
    auto signal = [semaphore] { semaphore->signal(); };
    // Started before the callback runs, so a resume made inside the callback is not lost.
    auto observation = SignalProducer<Unit, NoError>::merge({ requestEnded, SignalProducer<Unit, NoError>::from(resumed.output), writerEnded(*input) })
                           .take(1)
                           .start(Handlers<Unit, NoError> { .completed = signal, .interrupted = signal });
    callback([input = resumed.input] { input.send(Unit {}); });
    if (semaphore->wait(readerWaitTimeout))
        logInfo([] { return std::string(requestTypeName) + " is finished waiting for reader callback…"; });
    else
        logWarning([] { return std::string(requestTypeName) + " timed out waiting for reader callback, asking the reader again…"; });
    if (observation)
        observation->dispose();
}

}
