#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"
#include "Avwrap/Transcode/Session/Wakeup.hpp"

#include "Support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

using test::makeArgbFrame;
using test::RecordingReceiver;

TEST(FrameBuffer, EmptyReadyBufferProvidesNothing)
{
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    buffer->setFrameReceivers({ receiver });
    EXPECT_FALSE(buffer->isReady());
    EXPECT_FALSE(buffer->isFinished());
    buffer->provide();
    EXPECT_TRUE(receiver->frames().empty());
    EXPECT_EQ(receiver->finishCount, 0);
    // The count did not move: the next frame is still stamped 0.
    buffer->push(makeArgbFrame(4, 4, 0));
    buffer->provide();
    ASSERT_EQ(receiver->frames().size(), 1u);
    EXPECT_EQ(receiver->frames()[0]->pts(), 0);
}

TEST(FrameBuffer, UnstampedFramesGetConsecutiveTimestampsAndStampedOnesKeepTheirs)
{
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    buffer->setFrameReceivers({ receiver });
    buffer->push(makeArgbFrame(4, 4, 0));
    buffer->push(makeArgbFrame(4, 4, 1));
    buffer->push(makeArgbFrame(4, 4, 2));
    buffer->push(makeArgbFrame(4, 4, 3, 70));
    buffer->push(makeArgbFrame(4, 4, 4));
    EXPECT_EQ(buffer->frames().size(), 5u);
    for (int index = 0; index < 5; ++index)
        buffer->provide();
    auto frames = receiver->frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0]->pts(), 0);
    EXPECT_EQ(frames[1]->pts(), 1);
    EXPECT_EQ(frames[2]->pts(), 2);
    EXPECT_EQ(frames[3]->pts(), 70);
    // A stamped frame still advances the count.
    EXPECT_EQ(frames[4]->pts(), 4);
    EXPECT_TRUE(buffer->frames().empty());
}

TEST(FrameBuffer, FinishDeliversQueuedFramesThenTheEndOnce)
{
    auto buffer = FrameBuffer::make();
    auto first = RecordingReceiver::make();
    auto second = RecordingReceiver::make();
    buffer->setFrameReceivers({ first, second });
    auto frame = makeArgbFrame(4, 4, 0);
    buffer->push(frame);
    buffer->finish();
    EXPECT_EQ(buffer->state(), FrameBuffer::State::finishing);
    // Dropped: the buffer no longer accepts frames.
    buffer->push(makeArgbFrame(4, 4, 1));
    EXPECT_EQ(buffer->frames().size(), 1u);

    buffer->provide();
    ASSERT_EQ(first->frames().size(), 1u);
    ASSERT_EQ(second->frames().size(), 1u);
    EXPECT_EQ(first->frames()[0], frame);
    EXPECT_EQ(second->frames()[0], frame);
    EXPECT_TRUE(buffer->isReady());
    EXPECT_FALSE(buffer->isFinished());

    buffer->provide();
    EXPECT_EQ(first->finishCount, 1);
    EXPECT_EQ(second->finishCount, 1);
    EXPECT_EQ(buffer->state(), FrameBuffer::State::finished);
    EXPECT_TRUE(buffer->isFinished());
    EXPECT_FALSE(buffer->isReady());

    buffer->provide();
    EXPECT_EQ(first->finishCount, 1);
}

TEST(FrameBuffer, FinishOnEmptyBufferMakesItReadyAndFinishIsIdempotent)
{
    auto buffer = FrameBuffer::make();
    buffer->finish();
    EXPECT_TRUE(buffer->isReady());
    EXPECT_FALSE(buffer->isFinished());
    buffer->finish();
    EXPECT_EQ(buffer->state(), FrameBuffer::State::finishing);
    buffer->provide();
    buffer->finish();
    EXPECT_EQ(buffer->state(), FrameBuffer::State::finished);
}

TEST(FrameBuffer, ThrowingReceiverStopsDeliveryAndTheFrameIsGone)
{
    auto buffer = FrameBuffer::make();
    auto first = RecordingReceiver::make();
    auto second = RecordingReceiver::make();
    first->throwOnReceive = "refused";
    buffer->setFrameReceivers({ first, second });
    buffer->push(makeArgbFrame(4, 4, 0));
    EXPECT_THROW(buffer->provide(), test::TestError);
    EXPECT_TRUE(second->frames().empty());
    EXPECT_TRUE(buffer->frames().empty());
    // The lock was taken back: the buffer still works.
    buffer->push(makeArgbFrame(4, 4, 1));
    EXPECT_EQ(buffer->frames().size(), 1u);
}

TEST(FrameBuffer, EndRefusedByAReceiverIsDeliveredAgain)
{
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    receiver->throwOnFinish = "not now";
    buffer->setFrameReceivers({ receiver });
    buffer->finish();
    EXPECT_THROW(buffer->provide(), test::TestError);
    EXPECT_EQ(buffer->state(), FrameBuffer::State::finishing);
    receiver->throwOnFinish.clear();
    buffer->provide();
    EXPECT_EQ(receiver->finishCount, 2);
    EXPECT_EQ(buffer->state(), FrameBuffer::State::finished);
}

TEST(FrameBuffer, ProviderLogsItsStateOnlyWhenVerbose)
{
    auto buffer = FrameBuffer::make();
    {
        test::StandardOutputCapture capture;
        buffer->provide();
        EXPECT_TRUE(capture.finish().empty());
    }
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    buffer->provide();
    auto lines = capture.finish();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "👏 Getting frame with `ready` state");
}

TEST(FrameBuffer, ProducerPushesWhileTheConsumerProvides)
{
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    buffer->setFrameReceivers({ receiver });
    constexpr int count = 200;
    std::thread producer([&] {
        for (int index = 0; index < count; ++index)
            buffer->push(makeArgbFrame(2, 2, index));
        buffer->finish();
    });
    while (!buffer->isFinished())
        buffer->provide();
    producer.join();
    auto frames = receiver->frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        EXPECT_EQ(frames[index]->pts(), index);
    EXPECT_EQ(receiver->finishCount, 1);
}

TEST(FrameBuffer, FeederWaitingForSpaceKeepsTheQueueShortAndInOrder)
{
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    buffer->setFrameReceivers({ receiver });
    constexpr int count = 120;
    constexpr std::size_t capacity = 3;
    std::atomic<bool> waitedTooLong { false };
    std::thread producer([&] {
        for (int index = 0; index < count; ++index) {
            if (!buffer->waitForSpace(capacity, std::chrono::minutes(2)))
                waitedTooLong = true;
            buffer->push(makeArgbFrame(2, 2, index));
        }
        buffer->finish();
    });
    std::size_t longest = 0;
    while (!buffer->isFinished()) {
        longest = std::max(longest, buffer->size());
        buffer->provide();
    }
    producer.join();
    EXPECT_FALSE(waitedTooLong);
    EXPECT_LE(longest, capacity);
    EXPECT_EQ(buffer->size(), 0u);
    auto frames = receiver->frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        EXPECT_EQ(frames[index]->pts(), index);
}

TEST(FrameBuffer, WaitForSpaceAnswersAtOnceWhenTheBufferTakesNoMoreFrames)
{
    auto buffer = FrameBuffer::make();
    buffer->push(makeArgbFrame(2, 2, 0));
    buffer->push(makeArgbFrame(2, 2, 1));
    EXPECT_EQ(buffer->size(), 2u);
    EXPECT_TRUE(buffer->waitForSpace(3, std::chrono::seconds(0)));
    // Nobody provides: the bound ends the wait.
    EXPECT_FALSE(buffer->waitForSpace(2, std::chrono::milliseconds(5)));
    std::thread finisher([&] { buffer->finish(); });
    EXPECT_TRUE(buffer->waitForSpace(1, std::chrono::minutes(2)));
    finisher.join();
    EXPECT_EQ(buffer->size(), 2u);
}

TEST(FrameBuffer, QueueThatNeverRunsEmptyKeepsItsOrder)
{
    // The provider stays behind the producer by a few frames, so the queue's
    // taken slots are reclaimed while it still holds frames.
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    buffer->setFrameReceivers({ receiver });
    int pushed = 0;
    for (; pushed < 5; ++pushed)
        buffer->push(makeArgbFrame(2, 2, pushed));
    for (int round = 0; round < 100; ++round) {
        buffer->push(makeArgbFrame(2, 2, pushed++));
        buffer->provide();
        ASSERT_EQ(buffer->size(), 5u);
    }
    auto queued = buffer->frames();
    ASSERT_EQ(queued.size(), 5u);
    buffer->finish();
    while (!buffer->isFinished())
        buffer->provide();
    auto frames = receiver->frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(pushed));
    for (int index = 0; index < pushed; ++index)
        EXPECT_EQ(frames[index]->pts(), index);
    EXPECT_EQ(frames[100].get(), queued[0].get());
}

TEST(FrameBuffer, AWaitEndsWhenTheFrameIsTakenOrTheWaitersAreReleased)
{
    auto buffer = FrameBuffer::make();
    auto receiver = RecordingReceiver::make();
    buffer->setFrameReceivers({ receiver });
    EXPECT_TRUE(buffer->waitUntilEmpty());

    buffer->push(makeArgbFrame(4, 4, 0));
    std::atomic<int> result = -1;
    std::thread waiter([&] { result = buffer->waitUntilEmpty() ? 1 : 0; });
    buffer->provide();
    waiter.join();
    EXPECT_EQ(result, 1);

    // Nobody drains it any more: the wait ends, saying the frame is still there.
    buffer->push(makeArgbFrame(4, 4, 1));
    std::thread stranded([&] { result = buffer->waitUntilEmpty() ? 1 : 0; });
    buffer->releaseWaiters();
    stranded.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(buffer->waitUntilEmpty());
}

// The session's loop waits for its buffer instead of sleeping a fixed pause:
// each change that may make the buffer ready signals the wake-up, and a signal
// that came while nobody waited is kept for the next wait.
TEST(FrameBuffer, EveryChangeThatMayMakeItReadyWakesTheSession)
{
    using namespace std::chrono_literals;
    auto buffer = FrameBuffer::make();
    auto wakeup = std::make_shared<Wakeup>();
    buffer->setWakeup(wakeup);
    EXPECT_FALSE(wakeup->wait(0s));
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "push", [&] { buffer->push(makeArgbFrame(4, 4, 0)); } },
        { "frames", [&] { buffer->setFrames({ makeArgbFrame(4, 4, 1) }); } },
        { "finish", [&] { buffer->finish(); } },
        { "state", [&] { buffer->setState(FrameBuffer::State::finished); } },
    };
    for (const auto& [name, change] : changes) {
        change();
        EXPECT_TRUE(wakeup->wait(0s)) << name;
        // Taken by that wait.
        EXPECT_FALSE(wakeup->wait(0s)) << name;
    }
    // A frame the finished buffer drops makes nothing ready.
    buffer->push(makeArgbFrame(4, 4, 2));
    EXPECT_FALSE(wakeup->wait(0s));
}

// A session hands its wake-up to its providers; a waiting loop takes a frame
// pushed from another thread without a fixed pause, and a cancel wakes it too.
TEST(FrameBuffer, ASessionTakesEveryPushedFrameAndEndsOnCancel)
{
    auto buffer = FrameBuffer::make();
    auto nodes = test::makeNullGraph(16, 16);
    buffer->setFrameReceivers({ nodes.input });
    nodes.input->setFrameProvider(buffer);
    auto receiver = RecordingReceiver::make();
    nodes.output->setFrameReceivers({ receiver });
    auto session = Session::make({ buffer }, { receiver }, { nodes.graph });
    session->start();
    for (int index = 0; index < 20; ++index) {
        buffer->push(makeArgbFrame(16, 16, index));
        ASSERT_TRUE(test::waitUntil([&] { return receiver->frames().size() == std::size_t(index + 1); })) << index;
    }
    session->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return isTerminated(session->state()) && session.use_count() == 1; }));
    EXPECT_EQ(session->state(), Session::State::cancelled);
}

}}
}
