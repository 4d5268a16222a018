#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Queue.hpp"
#include "Media/Writer/Input.Request.hpp"

#include "Platform/Foundation/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using media::Input;
using Request = media::Input::Request;
using Response = media::Input::Response;
using RequestState = media::Input::Request::State;

struct RequestStates {
    std::mutex mutex;
    std::vector<RequestState> values;
    std::atomic<bool> completed { false };
    platform::reactive::DisposablePtr subscription;

    void observe(const std::shared_ptr<Request>& request)
    {
        subscription = request->reactiveState()->signal().observe(platform::reactive::Handlers<RequestState, platform::reactive::NoError> {
            .value = [this](const RequestState& state) {
                std::lock_guard guard(mutex);
                values.push_back(state);
            },
            .completed = [this] { completed = true; },
        });
    }
    ~RequestStates()
    {
        if (subscription)
            subscription->dispose();
    }
};

// Hands out a fixed list of samples, then `finish`.
struct SampleSource {
    std::mutex mutex;
    std::deque<media::SampleBufferPtr> samples;
    std::atomic<int> calls { 0 };

    explicit SampleSource(int count)
    {
        for (int index = 0; index < count; ++index)
            samples.push_back(makeSample(index * 0.1));
    }
    Response next()
    {
        ++calls;
        std::lock_guard guard(mutex);
        if (samples.empty())
            return Response::finish();
        auto sample = samples.front();
        samples.pop_front();
        return Response::write(sample);
    }
};

TEST(InputRequest, InputNotOpenFailsAtOnceWithoutReading)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    std::atomic<int> calls { 0 };
    auto request = writer->input()->write(nullptr, [&] {
        ++calls;
        return Response::finish();
    });
    EXPECT_EQ(request->state(), RequestState::failed);
    auto error = media::errorAs<Request::Error>(request->error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), Request::Error::Kind::inputNotOpen);
    EXPECT_TRUE(scope.logger->contains("error", "Request failed with error: inputNotOpen"));
    EXPECT_EQ(calls, 0);
    auto failed = Request::make(Request::Error::inputNotOpen());
    EXPECT_EQ(failed->state(), RequestState::failed);
}

TEST(InputRequest, FinishEndsTheRequestAndClosesTheInput)
{
    auto writer = FakeWriter::make();
    writer->start();
    SampleSource source(3);
    auto request = writer->input()->write(media::Queue::of(platform::foundation::SerialQueue::make("Media.Test.Request")), [&] { return source.next(); });
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }));
    ASSERT_TRUE(waitUntil([&] { return writer->state() == media::Writer::State::finished; }));
    EXPECT_EQ(writer->fakeInput().written().size(), 3u);
    EXPECT_TRUE(writer->input()->state().isClosed());
    // The state signal has ended with `finished`.
    EXPECT_TRUE(request->reactiveState()->signal().hasTerminated());
}

TEST(InputRequest, FinishIsSentThenTheStateSignalCompletes)
{
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<bool> go { false };
    auto request = writer->input()->write(nullptr, [&] {
        return go ? Response::finish() : Response::wait();
    });
    RequestStates states;
    states.observe(request);
    go = true;
    ASSERT_TRUE(waitUntil([&] { return states.completed.load(); }));
    std::lock_guard guard(states.mutex);
    EXPECT_EQ(states.values, std::vector<RequestState> { RequestState::finished });
}

TEST(InputRequest, InputClosingWhileWaitingForWritabilityCancelsWithoutTimeout)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->onStop = [](FakeWriter&) { };
    writer->start();
    writer->fakeInput().report(Input::State::open(false));
    std::atomic<int> calls { 0 };
    auto request = writer->input()->write(nullptr, [&] {
        ++calls;
        return Response::finish();
    });
    writer->fakeInput().report(Input::State::closed());
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::cancelled; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(scope.logger->texts("warning").empty());
}

TEST(InputRequest, RefusedSampleIsOfferedAgainBeforeReadingMore)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<int> refusals { 2 };
    writer->fakeInput().onWrite = [&](FakeInput&, const media::SampleBufferPtr&) { return refusals-- <= 0; };
    SampleSource source(2);
    auto first = source.samples.front();
    auto request = writer->input()->write(nullptr, [&] {
        // The refused sample is offered again; nothing new is asked for meanwhile.
        EXPECT_TRUE(source.calls == 0 || !writer->fakeInput().written().empty());
        return source.next();
    });
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }));
    auto written = writer->fakeInput().written();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], first);
    EXPECT_EQ(writer->fakeInput().writeCalls, 4);
    EXPECT_EQ(scope.logger->texts("warning"),
        (std::vector<std::string>(2, "Write (pull-mode) request unexpectedly failed to write a sample, will retry…")));
}

TEST(InputRequest, WaitCallbackResumingInsideDoesNotBlock)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<int> calls { 0 };
    auto request = writer->input()->write(nullptr, [&] {
        if (calls++ == 0)
            return Response::wait([](Response::Resume resume) { resume(); });
        return Response::finish();
    });
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }));
    EXPECT_TRUE(scope.logger->contains("debug", "Request is waiting for reader callback…"));
    EXPECT_TRUE(scope.logger->contains("info", "Request is finished waiting for reader callback…"));
}

TEST(InputRequest, WaitWithoutCallbackSleepsAndAsksAgain)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<int> calls { 0 };
    auto request = writer->input()->write(nullptr, [&] { return calls++ < 2 ? Response::wait() : Response::finish(); });
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }));
    EXPECT_EQ(scope.logger->texts("debug"), (std::vector<std::string>(2, "Request is waiting for 10 ms…")));
}

TEST(InputRequest, WaitForReaderEndsWhenTheRequestIsCancelled)
{
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<bool> waiting { false };
    auto request = writer->input()->write(nullptr, [&] {
        return Response::wait([&](Response::Resume) { waiting = true; });
    });
    ASSERT_TRUE(waitUntil([&] { return waiting.load(); }));
    request->cancel();
    EXPECT_EQ(request->state(), RequestState::cancelled);
    // The loop ends: the writer can stop and finish without the request in the way.
    writer->stop();
    EXPECT_EQ(writer->state(), media::Writer::State::finished);
}

TEST(InputRequest, WaitForReaderEndsWhenTheWriterEnds)
{
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<bool> waiting { false };
    std::atomic<bool> looped { false };
    auto request = writer->input()->write(nullptr, [&]() -> Response {
        if (waiting)
            looped = true;
        return Response::wait([&](Response::Resume) { waiting = true; });
    });
    ASSERT_TRUE(waitUntil([&] { return waiting.load(); }));
    writer->report(media::Writer::State::failed);
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::cancelled; }));
    EXPECT_FALSE(looped);
}

// A reader that never calls its resume callback cannot hold the loop (and its thread)
// for ever: the read callback is asked again after a second.
TEST(InputRequest, AWaitThatIsNeverResumedAsksTheReaderAgain)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    std::atomic<int> calls { 0 };
    auto request = writer->input()->write(nullptr, [&]() -> Response {
        if (calls++ == 0)
            return Response::wait([](Response::Resume) { });
        return Response::finish();
    });
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }, std::chrono::minutes(2)));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(scope.logger->contains("warning", "Request timed out waiting for reader callback, asking the reader again…"));
}

TEST(InputRequest, CancelOfAFinishedRequestChangesNothing)
{
    auto writer = FakeWriter::make();
    writer->start();
    auto request = writer->input()->write(nullptr, [] { return Response::finish(); });
    ASSERT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }));
    RequestStates states;
    states.observe(request);
    request->cancel();
    EXPECT_EQ(request->state(), RequestState::finished);
    EXPECT_TRUE(states.values.empty());
}

TEST(InputRequest, ThrowingCallbackFailsTheRequestAndTheWriter)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    auto thrown = std::make_exception_ptr(std::runtime_error("no more frames"));
    auto request = writer->input()->write(nullptr, [thrown]() -> Response { std::rethrow_exception(thrown); });
    ASSERT_TRUE(waitUntil([&] { return writer->state() == media::Writer::State::failed; }));
    EXPECT_EQ(request->state(), RequestState::failed);
    EXPECT_EQ(request->error(), thrown);
    EXPECT_EQ(writer->error(), thrown);
    EXPECT_TRUE(scope.logger->contains("error", "Request failed with error: no more frames"));
}

TEST(InputRequest, LoopEndsWhenTheWriterIsGone)
{
    auto input = FakeInput::make();
    std::shared_ptr<Request> request;
    std::atomic<int> calls { 0 };
    {
        auto writer = FakeWriter::make(input);
        writer->start();
        // A writer whose cancel goes unanswered ends failed, its input left open.
        writer->onCancel = [](FakeWriter&) { };
        input->onWrite = [](FakeInput&, const media::SampleBufferPtr&) { return false; };
        request = input->write(nullptr, [&] {
            ++calls;
            return Response::write(makeSample(0));
        });
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    }
    EXPECT_TRUE(input->state().isOpen());
    // The loop notices the writer's end instead of offering its sample forever.
    std::weak_ptr<Request> weak = request;
    request.reset();
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(calls, 1);
}

TEST(InputRequest, WarnsWhenTheInputStaysBusyForASecond)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->onStop = [](FakeWriter&) { };
    writer->start();
    writer->fakeInput().report(Input::State::open(false));
    auto request = writer->input()->write(nullptr, [] { return Response::finish(); });
    const std::string warning = "Write (pull-mode) request timed out waiting for isWritable status, this is likely to be a bug…";
    EXPECT_TRUE(waitUntil([&] { return scope.logger->contains("warning", warning); }, std::chrono::minutes(2)));
    EXPECT_EQ(request->state(), RequestState::writing);
    // Writable again: the request goes on and finishes.
    writer->fakeInput().report(Input::State::open(true));
    EXPECT_TRUE(waitUntil([&] { return request->state() == RequestState::finished; }));
}

}}
