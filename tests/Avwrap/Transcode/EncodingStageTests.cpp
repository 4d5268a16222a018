#include "Avwrap/Transcode/Session/EncodingStage.hpp"

#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"

#include "Support.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

using test::makeArgbFrame;
using test::RecordingReceiver;

TEST(EncodingStage, FramesReachTheReceiverInOrderOnItsOwnThreadAndFinishWaitsForTheEnd)
{
    auto receiver = RecordingReceiver::make();
    std::thread::id finishingThread;
    receiver->onFinish = [&] { finishingThread = std::this_thread::get_id(); };
    auto stage = EncodingStage::make(receiver, 2);
    std::vector<std::shared_ptr<avwrap::Frame>> sent;
    for (int index = 0; index < 40; ++index) {
        auto frame = makeArgbFrame(4, 4, index, index * 5);
        stage->receive(frame);
        sent.push_back(frame);
    }
    EXPECT_FALSE(stage->isFinished());
    stage->finish();
    EXPECT_TRUE(stage->isFinished());
    EXPECT_EQ(receiver->finishCount, 1);
    EXPECT_NE(finishingThread, std::this_thread::get_id());
    auto frames = receiver->frames();
    ASSERT_EQ(frames.size(), sent.size());
    for (std::size_t index = 0; index < frames.size(); ++index) {
        EXPECT_EQ(frames[index]->pts(), std::int64_t(index * 5));
        // The same picture, handed over by reference.
        EXPECT_EQ(frames[index]->pointer()->data[0], sent[index]->pointer()->data[0]);
    }
    // A second end passes nothing more on.
    stage->finish();
    EXPECT_EQ(receiver->finishCount, 1);
}

TEST(EncodingStage, FirstErrorOfTheReceiverIsThrownByTheNextCalls)
{
    auto receiver = RecordingReceiver::make();
    receiver->throwOnReceive = "encoder broke";
    auto stage = EncodingStage::make(receiver);
    stage->receive(makeArgbFrame(4, 4, 0));
    try {
        stage->finish();
        FAIL() << "finish did not throw";
    } catch (const test::TestError& error) {
        EXPECT_STREQ(error.what(), "encoder broke");
    }
    EXPECT_THROW(stage->receive(makeArgbFrame(4, 4, 1)), test::TestError);
    EXPECT_FALSE(stage->isFinished());
    EXPECT_EQ(receiver->finishCount, 0);
}

TEST(EncodingStage, FailingReceiverBehindAStageFailsTheSessionAndItsEndStillRuns)
{
    auto graph = test::makeNullGraph(8, 8);
    auto receiver = RecordingReceiver::make();
    receiver->throwOnReceive = "no space left";
    auto stage = EncodingStage::make(receiver);
    graph.output->setFrameReceivers({ stage });
    stage->setFrameProvider(graph.output);
    auto buffer = FrameBuffer::make();
    buffer->setFrameReceivers({ graph.input });
    graph.input->setFrameProvider(buffer);
    auto session = Session::make({ buffer }, { stage }, { graph.graph });
    session->start();
    for (int index = 0; index < 20; ++index)
        buffer->push(makeArgbFrame(8, 8, index));
    buffer->finish();
    ASSERT_TRUE(test::waitUntil([&] { return isTerminated(session->state()); }));
    EXPECT_EQ(session->state(), Session::State::failed);
    try {
        std::rethrow_exception(session->error());
    } catch (const test::TestError& error) {
        EXPECT_STREQ(error.what(), "no space left");
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

TEST(EncodingStage, ReleasedWithFramesStillQueuedEndsItsThread)
{
    auto receiver = RecordingReceiver::make();
    test::Watchdog watchdog(std::chrono::seconds(20), "the stage's thread did not end");
    {
        auto stage = EncodingStage::make(receiver, 4);
        for (int index = 0; index < 4; ++index)
            stage->receive(makeArgbFrame(4, 4, index));
    }
    // Whatever was not received yet is dropped, and no end is passed on.
    EXPECT_LE(receiver->frames().size(), 4u);
    EXPECT_EQ(receiver->finishCount, 0);
}

}}
}
