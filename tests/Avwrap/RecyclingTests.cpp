#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/Recycling.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"

#include "Fixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

TEST(Recycler, GivesAKeptObjectBackOnlyOnceNobodyHoldsItAndBlank)
{
    Recycler<Frame> frames(2);
    int made = 0;
    auto make = [&] {
        ++made;
        return Frame::make();
    };
    auto blank = [](Frame& frame) { frame.unref(); };

    auto first = frames.take(make, blank);
    first->setPts(7);
    auto second = frames.take(make, blank);
    EXPECT_NE(first, second);
    // Beyond the capacity a new object is made and not kept.
    auto third = frames.take(make, blank);
    EXPECT_EQ(made, 3);

    Frame* firstObject = first.get();
    first.reset();
    auto again = frames.take(make, blank);
    EXPECT_EQ(again.get(), firstObject);
    EXPECT_FALSE(again->pts());
    EXPECT_EQ(made, 3);

    // Let go on another thread: taken back all the same.
    std::thread([held = std::move(second)]() mutable { held.reset(); }).join();
    auto fromThread = frames.take(make, blank);
    EXPECT_EQ(made, 3);
    third.reset();
    frames.take(make, blank);
    EXPECT_EQ(made, 4);
}

TEST(ReusedQueue, KeepsItsOrderWhileTakenSlotsAreReclaimed)
{
    ReusedQueue<int> queue;
    int pushed = 0;
    int popped = 0;
    // Runs empty now and then, and for long stretches never does.
    for (int round = 0; round < 400; ++round) {
        int pushes = round % 50 < 40 ? 2 : 0;
        for (int index = 0; index < pushes; ++index)
            queue.push(pushed++);
        if (!queue.empty()) {
            ASSERT_EQ(queue.pop(), popped++);
        }
        ASSERT_EQ(queue.size(), std::size_t(pushed - popped));
        int expected = popped;
        for (int value : queue)
            ASSERT_EQ(value, expected++);
    }
    while (!queue.empty())
        ASSERT_EQ(queue.pop(), popped++);
    EXPECT_EQ(popped, pushed);
}

TEST(BufferSink, PulledFrameThatIsStillHeldIsNeverOverwritten)
{
    auto graph = FilterGraph::make();
    auto source = VideoBufferSourceFilter::make(graph, "in", 8, 8, PixelFormat::argb, Rational(1, 100));
    auto sink = VideoBufferSinkFilter::make(graph, "out");
    graph->parse("null", { { "in", source } }, { { "out", sink } });
    graph->configure();
    for (int index = 0; index < 4; ++index)
        ASSERT_TRUE(source->push(test::makePackedFrame(8, 8, PixelFormat::argb, index * 10, index)).isSuccess());
    ASSERT_TRUE(graph->request().isSuccess());

    auto held = sink->pull();
    ASSERT_TRUE(held.isSuccess());
    auto next = sink->pull();
    ASSERT_TRUE(next.isSuccess());
    EXPECT_NE(held.value(), next.value());
    EXPECT_EQ(held.value()->pts(), 0);
    EXPECT_EQ(next.value()->pts(), 10);

    // Once let go, the same object carries the next frame.
    Frame* released = next.value().get();
    next = Result<std::shared_ptr<Frame>>::unavailable();
    auto third = sink->pull();
    ASSERT_TRUE(third.isSuccess());
    EXPECT_EQ(third.value().get(), released);
    EXPECT_EQ(third.value()->pts(), 20);
    EXPECT_EQ(held.value()->pts(), 0);
}

TEST(Encoder, HeldPacketsKeepTheirDataAndReleasedOnesAreUsedAgain)
{
    auto encoder = Encoder::make(AV_CODEC_ID_PNG);
    encoder->setWidth(8);
    encoder->setHeight(8);
    encoder->setPixelFormat(PixelFormat::rgba);
    encoder->setTimeBase(Rational(1, 100));
    encoder->open();
    std::vector<std::shared_ptr<Packet>> packets;
    for (int index = 0; index < 3; ++index) {
        ASSERT_TRUE(encoder->send(test::makePackedFrame(8, 8, PixelFormat::rgba, index, index)).isSuccess());
        auto packet = encoder->receive();
        ASSERT_TRUE(packet.isSuccess());
        packets.push_back(packet.value());
    }
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(packets[index]->pointer()->pts, index);
        EXPECT_GT(packets[index]->pointer()->size, 0);
    }
    EXPECT_NE(packets[0], packets[1]);
    EXPECT_NE(packets[1], packets[2]);

    Packet* released = packets[1].get();
    packets[1].reset();
    ASSERT_TRUE(encoder->send(test::makePackedFrame(8, 8, PixelFormat::rgba, 3, 3)).isSuccess());
    auto packet = encoder->receive();
    ASSERT_TRUE(packet.isSuccess());
    EXPECT_EQ(packet.value().get(), released);
    EXPECT_EQ(packet.value()->pointer()->pts, 3);
    EXPECT_EQ(packets[0]->pointer()->pts, 0);
    EXPECT_EQ(packets[2]->pointer()->pts, 2);
}

}}
}
