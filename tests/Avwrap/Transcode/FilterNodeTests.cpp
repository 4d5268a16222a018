#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"

#include "Support.hpp"

#include <gtest/gtest.h>

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

using test::makeArgbFrame;
using test::makeNullGraph;
using test::RecordingReceiver;

TEST(FilterNodes, NodesStartReadyAndPointBackWeakly)
{
    auto nodes = makeNullGraph(8, 8);
    EXPECT_EQ(nodes.graph->state(), FilterGraph::State::ready);
    EXPECT_EQ(nodes.input->state(), InputFilter::State::ready);
    EXPECT_EQ(nodes.output->state(), OutputFilter::State::ready);
    EXPECT_TRUE(nodes.input->isReady());
    EXPECT_FALSE(nodes.output->isFinished());
    EXPECT_EQ(nodes.input->graph(), nodes.graph);
    EXPECT_EQ(nodes.output->graph(), nodes.graph);
    EXPECT_EQ(nodes.input->frameProvider(), nullptr);
    EXPECT_TRUE(*nodes.graph == *nodes.graph);
    auto other = makeNullGraph(8, 8);
    EXPECT_FALSE(*nodes.graph == *other.graph);

    std::weak_ptr<FilterGraph> graph = nodes.graph;
    auto input = nodes.input;
    nodes = {};
    other = {};
    EXPECT_TRUE(graph.expired());
    EXPECT_EQ(input->graph(), nullptr);
}

TEST(FilterNodes, OutputWithTwoReceiversHandsTheSameFrameToBothInOrder)
{
    auto nodes = makeNullGraph(8, 8);
    std::vector<std::string> journal;
    auto first = RecordingReceiver::make("first", &journal);
    auto second = RecordingReceiver::make("second", &journal);
    nodes.output->setFrameReceivers({ first, second });

    nodes.input->push(makeArgbFrame(8, 8, 1, 0));
    nodes.output->pull();
    EXPECT_EQ(nodes.output->state(), OutputFilter::State::ready);
    ASSERT_EQ(first->frames().size(), 1u);
    ASSERT_EQ(second->frames().size(), 1u);
    EXPECT_EQ(first->frames()[0], second->frames()[0]);
    EXPECT_EQ(journal, (std::vector<std::string> { "first receive", "second receive" }));

    // Nothing waits in the sink now: unavailable, and no receiver is called.
    nodes.output->pull();
    EXPECT_EQ(nodes.output->state(), OutputFilter::State::unavailable);
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_TRUE(nodes.output->isReady());
}

TEST(FilterNodes, EndOfStreamTravelsFromInputThroughGraphToReceivers)
{
    auto nodes = makeNullGraph(8, 8);
    auto receiver = RecordingReceiver::make();
    nodes.output->setFrameReceivers({ receiver });
    nodes.input->push(makeArgbFrame(8, 8, 1, 0));
    EXPECT_TRUE(nodes.input->didPush());
    nodes.input->flush();
    // FFmpeg took the end: the input stays ready.
    EXPECT_EQ(nodes.input->state(), InputFilter::State::ready);

    nodes.output->pull();
    EXPECT_EQ(receiver->frames().size(), 1u);
    nodes.output->pull();
    EXPECT_EQ(nodes.output->state(), OutputFilter::State::finished);
    EXPECT_EQ(receiver->finishCount, 1);
    nodes.graph->request();
    EXPECT_EQ(nodes.graph->state(), FilterGraph::State::finished);

    // Finished nodes make no further call.
    nodes.output->pull();
    nodes.graph->request();
    EXPECT_EQ(receiver->finishCount, 1);
}

TEST(FilterNodes, InputThatNeverPushedFinishesWithoutTouchingItsSource)
{
    auto nodes = makeNullGraph(8, 8);
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    nodes.input->finish();
    auto lines = capture.finish();
    EXPECT_EQ(lines, (std::vector<std::string> {
        "🌪 Flushing with `ready` state",
        "🚜 Pushing frame with `ready` state",
        "🌀 New state is `finished`",
    }));
    EXPECT_EQ(nodes.input->state(), InputFilter::State::finished);
    EXPECT_FALSE(nodes.input->didPush());
    // The source was never closed: the graph still wants input.
    nodes.graph->request();
    EXPECT_EQ(nodes.graph->state(), FilterGraph::State::unavailable);
}

TEST(FilterNodes, FinishedNodesOnlyLogTheirFirstLine)
{
    auto nodes = makeNullGraph(8, 8);
    nodes.graph->setState(FilterGraph::State::finished);
    nodes.input->setState(InputFilter::State::finished);
    nodes.output->setState(OutputFilter::State::finished);
    auto receiver = RecordingReceiver::make();
    nodes.output->setFrameReceivers({ receiver });

    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    nodes.graph->request();
    nodes.input->push(makeArgbFrame(8, 8, 0, 0));
    nodes.input->flush();
    nodes.output->pull();
    auto lines = capture.finish();
    EXPECT_EQ(lines, (std::vector<std::string> {
        "👈 Requesting frame with `finished` state",
        "🚜 Pushing frame with `finished` state",
        "🌪 Flushing with `finished` state",
        "👌 Pulling frame with `finished` state",
    }));
    EXPECT_FALSE(nodes.input->didPush());
    EXPECT_EQ(receiver->finishCount, 0);
}

TEST(FilterNodes, PullOnEmptySinkLogsUnavailable)
{
    auto nodes = makeNullGraph(8, 8);
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    nodes.output->pull();
    auto lines = capture.finish();
    EXPECT_EQ(lines, (std::vector<std::string> { "👌 Pulling frame with `ready` state", "🌀 New state is `unavailable`" }));
}

TEST(FilterNodes, ThrowingFirstReceiverStopsTheDeliveryAndKeepsTheState)
{
    auto nodes = makeNullGraph(8, 8);
    auto first = RecordingReceiver::make();
    auto second = RecordingReceiver::make();
    first->throwOnReceive = "full";
    nodes.output->setFrameReceivers({ first, second });
    nodes.output->setState(OutputFilter::State::unavailable);
    nodes.input->push(makeArgbFrame(8, 8, 0, 0));
    EXPECT_THROW(nodes.output->pull(), test::TestError);
    EXPECT_TRUE(second->frames().empty());
    EXPECT_EQ(nodes.output->state(), OutputFilter::State::unavailable);
}

TEST(FilterNodes, FailingPushLeavesStateAndFlagUntouched)
{
    auto nodes = makeNullGraph(8, 8);
    nodes.input->push(makeArgbFrame(8, 8, 0, 0));
    nodes.input->flush();
    nodes.input->setState(InputFilter::State::unavailable);
    // A frame after the end is refused by FFmpeg.
    EXPECT_THROW(nodes.input->push(makeArgbFrame(8, 8, 1, 1)), avwrap::FFmpegError);
    EXPECT_EQ(nodes.input->state(), InputFilter::State::unavailable);
    EXPECT_TRUE(nodes.input->didPush());

    auto fresh = makeNullGraph(8, 8);
    // A frame without a pixel format (the source's size, but no format) is refused.
    auto wrong = avwrap::Frame::make();
    wrong->setWidth(8);
    wrong->setHeight(8);
    wrong->setPixelFormat(avwrap::PixelFormat(-1));
    EXPECT_ANY_THROW(fresh.input->push(wrong));
    EXPECT_EQ(fresh.input->state(), InputFilter::State::ready);
    EXPECT_FALSE(fresh.input->didPush());
}

}}
}
