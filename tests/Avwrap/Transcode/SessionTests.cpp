#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/OwnThread.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

#include "Support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::NotificationCenter;
using test::RecordingReceiver;
using test::ScriptedProvider;
using test::TestError;
using test::waitUntil;

// The states a session posted, read on the posting thread.
class StateRecorder {
public:
    explicit StateRecorder(const std::shared_ptr<Session>& session)
        : m_session(session)
    {
        m_token = NotificationCenter::defaultCenter().addObserver(Session::stateDidChangeNotification, session, nullptr,
            [this](const platform::foundation::Notification& notification) {
                auto session = std::static_pointer_cast<Session>(notification.object);
                std::lock_guard guard(m_mutex);
                m_states.push_back(session->state());
            });
    }
    ~StateRecorder() { NotificationCenter::defaultCenter().removeObserver(m_token); }

    std::vector<Session::State> states() const
    {
        std::lock_guard guard(m_mutex);
        return m_states;
    }

private:
    std::weak_ptr<Session> m_session;
    NotificationCenter::Token m_token;
    mutable std::mutex m_mutex;
    std::vector<Session::State> m_states;
};

// Terminated, and its loop has returned: the loop holds the session until then,
// and a notification holds it while it is delivered.
bool waitUntilEnded(const std::shared_ptr<Session>& session)
{
    return waitUntil([&] { return isTerminated(session->state()) && session.use_count() == 1; });
}

std::string errorText(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    }
    return "none";
}

TEST(OwnThread, AWaitForTheLoopsEndsOnceTheyReturnedAndLetGoOfWhatTheyHeld)
{
    using namespace std::chrono_literals;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watched = held;
    runOnOwnThread("Test", [released, held = std::move(held)] { released.wait(); });
    EXPECT_GE(runningOwnThreadCount(), 1u);
    EXPECT_FALSE(waitUntilOwnThreadsEnd(0ms));
    release.set_value();
    ASSERT_TRUE(waitUntilOwnThreadsEnd(1min));
    EXPECT_EQ(runningOwnThreadCount(), 0u);
    EXPECT_TRUE(watched.expired());
}

TEST(Session, StatesAndTheirTermination)
{
    using State = Session::State;
    const std::pair<State, bool> rows[] = {
        { State::ready, false }, { State::transcoding, false }, { State::finished, true }, { State::cancelled, true }, { State::failed, true },
    };
    for (const auto& [state, terminated] : rows)
        EXPECT_EQ(isTerminated(state), terminated) << name(state);
    EXPECT_STREQ(Session::stateDidChangeNotification, "SessionStateDidChangeNotification");
}

TEST(Session, WithNoProvidersEndsFinished)
{
    auto session = Session::make({}, {}, {});
    StateRecorder recorder(session);
    session->start();
    ASSERT_TRUE(waitUntilEnded(session));
    EXPECT_EQ(session->state(), Session::State::finished);
    EXPECT_EQ(session->error(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorder.states().size() >= 1; }));
    EXPECT_EQ(recorder.states().back(), Session::State::finished);
}

TEST(Session, GraphWithoutProvidersIsDrainedOnceAndItsEndsFinished)
{
    auto nodes = test::makeNullGraph(8, 8);
    auto receiver = RecordingReceiver::make();
    nodes.output->setFrameReceivers({ receiver });
    receiver->setFrameProvider(nodes.output);
    auto session = Session::make({}, { receiver }, { nodes.graph });
    session->start();
    ASSERT_TRUE(waitUntilEnded(session));
    EXPECT_EQ(session->state(), Session::State::finished);
    // The end step finished the input (never pushed) and the receiver.
    EXPECT_EQ(nodes.input->state(), InputFilter::State::finished);
    EXPECT_TRUE(receiver->isFinished());
}

TEST(Session, CancelOnReadySessionDoesNothingAndStartStillWorks)
{
    auto buffer = FrameBuffer::make();
    auto nodes = test::makeNullGraph(16, 16);
    buffer->setFrameReceivers({ nodes.input });
    nodes.input->setFrameProvider(buffer);
    auto session = Session::make({ buffer }, {}, { nodes.graph });
    StateRecorder recorder(session);
    session->cancel();
    session->stop();
    EXPECT_EQ(session->state(), Session::State::ready);
    EXPECT_TRUE(recorder.states().empty());

    session->start();
    // Posted on this thread before start() returned: the buffer is not finished,
    // so the loop cannot have ended meanwhile.
    EXPECT_EQ(recorder.states(), std::vector<Session::State> { Session::State::transcoding });
    session->start();
    buffer->push(test::makeArgbFrame(16, 16, 0));
    buffer->finish();
    ASSERT_TRUE(waitUntilEnded(session));
    EXPECT_EQ(session->state(), Session::State::finished);
    ASSERT_TRUE(waitUntil([&] { return recorder.states().size() == 2; }));
    EXPECT_EQ(recorder.states(), (std::vector<Session::State> { Session::State::transcoding, Session::State::finished }));
}

TEST(Session, StoppedSessionKeepsPollingUntilCancelled)
{
    auto buffer = FrameBuffer::make();
    auto nodes = test::makeNullGraph(16, 16);
    buffer->setFrameReceivers({ nodes.input });
    nodes.input->setFrameProvider(buffer);
    auto receiver = RecordingReceiver::make();
    nodes.output->setFrameReceivers({ receiver });
    auto session = Session::make({ buffer }, { receiver }, { nodes.graph });
    StateRecorder recorder(session);
    session->start();
    session->stop();
    buffer->push(test::makeArgbFrame(16, 16, 0));
    ASSERT_TRUE(waitUntil([&] { return receiver->frames().size() == 1; }));
    EXPECT_EQ(session->state(), Session::State::transcoding);

    session->cancel();
    EXPECT_EQ(session->state(), Session::State::cancelled);
    // The end step still runs: the input is closed and the receiver finished.
    ASSERT_TRUE(waitUntil([&] { return receiver->isFinished(); }));
    ASSERT_TRUE(waitUntilEnded(session));
    EXPECT_EQ(session->state(), Session::State::cancelled);
    EXPECT_EQ(session->error(), nullptr);
    EXPECT_EQ(recorder.states(), (std::vector<Session::State> { Session::State::transcoding, Session::State::cancelled }));
}

TEST(Session, FramesTravelFromBufferThroughGraphToReceiver)
{
    auto buffer = FrameBuffer::make();
    auto nodes = test::makeNullGraph(16, 16);
    buffer->setFrameReceivers({ nodes.input });
    nodes.input->setFrameProvider(buffer);
    auto receiver = RecordingReceiver::make();
    nodes.output->setFrameReceivers({ receiver });
    auto session = Session::make({ buffer }, { receiver }, { nodes.graph });
    session->start();
    for (int index = 0; index < 10; ++index)
        buffer->push(test::makeArgbFrame(16, 16, index));
    buffer->finish();
    ASSERT_TRUE(waitUntilEnded(session));
    EXPECT_EQ(session->state(), Session::State::finished);
    auto frames = receiver->frames();
    ASSERT_EQ(frames.size(), 10u);
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(frames[index]->pts(), index);
    EXPECT_EQ(receiver->finishCount, 1);
    EXPECT_EQ(nodes.graph->state(), FilterGraph::State::finished);
}

TEST(Session, ThrowingProviderFailsWithTheFirstErrorAndTheEndStepStillRuns)
{
    auto nodes = test::makeNullGraph(16, 16);
    auto provider = ScriptedProvider::make(3);
    provider->throwOnProvide = "provider broke";
    provider->setFrameReceivers({ nodes.input });
    nodes.input->setFrameProvider(provider);
    auto receiver = RecordingReceiver::make();
    // The end step fails as well; the first error stays.
    receiver->throwOnFinish = "receiver broke";
    auto session = Session::make({ provider }, { receiver }, { nodes.graph });
    StateRecorder recorder(session);
    session->start();
    ASSERT_TRUE(waitUntilEnded(session));
    ASSERT_TRUE(waitUntil([&] { return receiver->finishCount.load() >= 1; }));
    EXPECT_EQ(session->state(), Session::State::failed);
    EXPECT_EQ(errorText(session->error()), "provider broke");
    // No further pass ran after the failure.
    EXPECT_EQ(provider->provideCount, 1);
    EXPECT_EQ(nodes.input->state(), InputFilter::State::finished);
    EXPECT_EQ(receiver->finishCount, 1);
    // The loop may fail before start() posts: a change already overtaken is not posted.
    ASSERT_TRUE(waitUntil([&] { return !recorder.states().empty() && recorder.states().back() == Session::State::failed; }));
    EXPECT_LE(recorder.states().size(), 2u);
}

TEST(Session, ProviderFeedingTwoInputsIsAskedTwicePerPass)
{
    auto first = test::makeNullGraph(16, 16);
    auto second = test::makeNullGraph(16, 16);
    auto provider = ScriptedProvider::make(2);
    provider->setFrameReceivers({ first.input, second.input });
    first.input->setFrameProvider(provider);
    second.input->setFrameProvider(provider);
    auto firstReceiver = RecordingReceiver::make();
    auto secondReceiver = RecordingReceiver::make();
    first.output->setFrameReceivers({ firstReceiver });
    second.output->setFrameReceivers({ secondReceiver });
    auto session = Session::make({ provider }, { firstReceiver, secondReceiver }, { first.graph, second.graph });
    session->start();
    ASSERT_TRUE(waitUntilEnded(session));
    EXPECT_EQ(session->state(), Session::State::finished);
    // Two frames and the end, each pass asking twice: the provider ended on the
    // second call of the second pass.
    EXPECT_EQ(provider->provideCount, 4);
    EXPECT_EQ(firstReceiver->frames().size(), 2u);
    EXPECT_EQ(secondReceiver->frames().size(), 2u);
}

TEST(Session, LoopLinesAreWrittenAtVerboseLevel)
{
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    auto session = Session::make({}, {}, {});
    session->start();
    ASSERT_TRUE(waitUntilEnded(session));
    // The loop's last line is written before the end step changes the state.
    auto lines = capture.finish();
    EXPECT_EQ(lines, (std::vector<std::string> {
        "🌝 Starting transcoding loop",
        "🚧 Transcoding & draining filters",
        "🔔 No more unfinished frame providers, time to finish!",
        "🌚 Finishing transcoding loop",
    }));
}

// A running session sleeps between passes for as long as it runs. Were its loop a
// block on the shared pool, as many sessions as the pool has workers would leave
// nothing to run a fresh session or any serial queue of the process.
TEST(Session, RunningSessionsNeverStarveTheSharedPool)
{
    test::Watchdog watchdog(std::chrono::seconds(10), "sessions starving the shared pool");
    const std::size_t runningCount = std::max<std::size_t>(32, platform::foundation::ThreadPool::shared()->threadCount() + 1);
    std::vector<std::shared_ptr<Session>> running;
    for (std::size_t index = 0; index < runningCount; ++index) {
        // Never pushed to nor finished: the session polls until cancelled.
        auto session = Session::make({ FrameBuffer::make() }, {}, {});
        session->start();
        running.push_back(session);
    }

    auto fresh = Session::make({}, {}, {});
    fresh->start();
    EXPECT_TRUE(waitUntil([&] { return fresh->state() == Session::State::finished; }, std::chrono::minutes(2)));
    auto queue = platform::foundation::SerialQueue::make("Starvation check");
    auto ran = std::make_shared<std::atomic<bool>>(false);
    queue->async([ran] { ran->store(true); });
    EXPECT_TRUE(waitUntil([&] { return ran->load(); }, std::chrono::minutes(2)));

    for (const auto& session : running) {
        EXPECT_EQ(session->state(), Session::State::transcoding);
        session->cancel();
    }
    for (const auto& session : running)
        EXPECT_TRUE(waitUntilEnded(session));
}

// A writer cancels its session while holding its own lock, and the same lock is
// taken by its observer of the session's notifications. Were the notification
// posted under the session's lock, a cancel racing the natural end would
// deadlock: the loop would wait for the writer's lock, the writer for the session's.
TEST(Session, CancelWhileFinishingNeverDeadlocks)
{
    constexpr int iterations = 200;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // Recursive, as a writer's mediator lock is: the cancelled notification
        // comes back on the cancelling thread.
        std::recursive_mutex writerLock;
        auto buffer = FrameBuffer::make();
        auto nodes = test::makeNullGraph(8, 8);
        buffer->setFrameReceivers({ nodes.input });
        nodes.input->setFrameProvider(buffer);
        auto receiver = RecordingReceiver::make();
        nodes.output->setFrameReceivers({ receiver });
        // Finished only by the end step, which runs under the session's lock:
        // it tells when the loop is finishing and, every third time, lingers
        // there so that the cancel surely comes while the end is being made.
        auto closing = RecordingReceiver::make();
        std::atomic<bool> finishing { false };
        int mode = iteration % 3;
        closing->onFinish = [&] {
            finishing = true;
            if (mode == 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        auto session = Session::make({ buffer }, { receiver, closing }, { nodes.graph });
        std::atomic<int> observed { 0 };
        auto token = NotificationCenter::defaultCenter().addObserver(Session::stateDidChangeNotification, session, nullptr,
            [&](const platform::foundation::Notification& notification) {
                std::lock_guard<std::recursive_mutex> guard(writerLock);
                (void)std::static_pointer_cast<Session>(notification.object)->state();
                ++observed;
            });
        {
            test::Watchdog watchdog(std::chrono::seconds(30), "a cancel racing the end of a session");
            session->start();
            buffer->push(test::makeArgbFrame(8, 8, iteration));
            buffer->finish();
            if (mode != 0) {
                ASSERT_TRUE(waitUntil([&] { return finishing.load(); }));
            }
            {
                std::lock_guard<std::recursive_mutex> guard(writerLock);
                session->cancel();
            }
            // The loop holds the session until it returns, and a notification
            // holds it while it is delivered: then nothing calls the observer any more.
            ASSERT_TRUE(waitUntil([&] { return closing->isFinished() && session.use_count() == 1; }));
        }
        auto state = session->state();
        EXPECT_TRUE(state == Session::State::finished || state == Session::State::cancelled) << name(state);
        EXPECT_GE(observed.load(), 1);
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

}}
}
