#include <unistd.h>

#include "AssetFixture.hpp"
#include "SegmentFixture.hpp"

#include "Platform/Media/MutableComposition.hpp"

#include <gtest/gtest.h>

using namespace platform::media;
using segmentFixture::range;
using segmentFixture::seconds;
using segmentFixture::videoTrack;

TEST(MutableComposition, SegmentsLaidEndToEndAndScaled)
{
    const auto a = segmentFixture::movieA();
    const auto b = segmentFixture::movieB();
    auto trackA = videoTrack(a);
    auto trackB = videoTrack(b);
    ASSERT_TRUE(trackA && trackB);

    auto composition = MutableComposition::make();
    EXPECT_EQ(composition->duration(), MediaTime::zero());
    auto first = composition->addMutableTrack(MediaType::video, 0);
    auto second = composition->addMutableTrack(MediaType::video, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->trackID(), 1);
    EXPECT_EQ(second->trackID(), 2);
    EXPECT_FALSE(composition->addMutableTrack(MediaType::audio, 0));
    EXPECT_FALSE(composition->addMutableTrack(MediaType::video, 2));

    first->insertTimeRange(range(0.5, 1.5), *trackA, seconds(0));
    first->insertTimeRange(range(0, 1.0), *trackB, seconds(1.0));
    second->insertTimeRange(range(0, 1.0), *trackB, seconds(0));
    second->scaleTimeRange(range(0, 1.0), seconds(2.0));

    auto copy = composition->copy();
    EXPECT_EQ(copy->duration(), seconds(2.0));
    ASSERT_EQ(copy->tracks().size(), 2u);
    const auto& segments = copy->tracks()[0]->segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].target, range(0, 1.0));
    EXPECT_EQ(segments[1].target, range(1.0, 2.0));
    EXPECT_EQ(segments[1].sourceURL, b);
    EXPECT_EQ(copy->tracks()[1]->segments()[0].target, range(0, 2.0));
    EXPECT_TRUE(copy->tracks()[0]->sourceURL().empty());

    // Composition time onto source time, rounded down at the stream's time base.
    EXPECT_EQ(segments[0].sourceTime(seconds(0.25)).seconds(), 0.75);
    EXPECT_EQ(copy->tracks()[1]->segments()[0].sourceTime(seconds(1.5)).seconds(), 0.75);

    // Refused edits change nothing.
    EXPECT_THROW(first->insertTimeRange(range(0, 0.5), *trackA, seconds(1.5)), CompositionError);
    EXPECT_THROW(first->insertTimeRange(range(1.5, 2.5), *trackA, seconds(2.0)), CompositionError);
    EXPECT_THROW(first->insertTimeRange(range(1, 1), *trackA, seconds(2.0)), CompositionError);
    EXPECT_THROW(first->scaleTimeRange(range(0, 0.5), seconds(1)), CompositionError);
    EXPECT_THROW(first->insertTimeRange(range(0, 1), *copy->tracks()[0], seconds(2.0)), CompositionError);
    EXPECT_EQ(first->segments().size(), 2u);

    // A stretch moves the later segments.
    first->scaleTimeRange(range(0, 1.0), seconds(1.5));
    EXPECT_EQ(first->segments()[1].target, range(1.5, 2.5));
    EXPECT_EQ(composition->duration(), seconds(2.5));
    composition->removeTrack(first);
    EXPECT_EQ(composition->duration(), seconds(2.0));
    EXPECT_EQ(composition->addMutableTrack(MediaType::video, 0)->trackID(), 1);
    EXPECT_EQ(composition->addMutableTrack(MediaType::video, 2), nullptr) << "an id in use is refused";

    // Removing every track frees every id.
    composition->removeAllTracks();
    EXPECT_TRUE(composition->tracks().empty());
    EXPECT_EQ(composition->duration(), MediaTime::zero());
    EXPECT_EQ(composition->addMutableTrack(MediaType::video, 2)->trackID(), 2);
    EXPECT_EQ(composition->addMutableTrack(MediaType::video, 0)->trackID(), 1);
}

// A rebuild (remove all, add 1, 2, … again) gets back the tracks nobody else holds,
// emptied; a track someone holds is never changed behind their back.
TEST(MutableComposition, ARebuildTakesBackOnlyTheTracksNobodyHolds)
{
    const auto a = segmentFixture::movieA();
    const auto b = segmentFixture::movieB();
    auto trackA = videoTrack(a);
    auto trackB = videoTrack(b);
    ASSERT_TRUE(trackA && trackB);
    auto composition = MutableComposition::make();
    const MutableCompositionTrack* loose = nullptr;
    std::shared_ptr<MutableCompositionTrack> held;
    {
        auto first = composition->addMutableTrack(MediaType::video, 1);
        held = composition->addMutableTrack(MediaType::video, 2);
        first->insertTimeRange(range(0, 1.0), *trackA, seconds(0));
        first->insertTimeRange(range(0, 1.0), *trackB, seconds(1.0));
        held->insertTimeRange(range(0.5, 1.5), *trackA, seconds(0));
        loose = first.get();
    }
    auto before = composition->copy();

    composition->removeAllTracks();
    auto again = composition->addMutableTrack(MediaType::video, 1);
    EXPECT_EQ(again.get(), loose) << "taken back";
    EXPECT_TRUE(again->segments().empty());
    EXPECT_EQ(again->end(), MediaTime::zero());
    again->insertTimeRange(range(0.5, 1.0), *trackB, seconds(2.0));
    ASSERT_EQ(again->segments().size(), 1u);
    EXPECT_EQ(again->segments()[0].sourceURL, b);
    EXPECT_EQ(again->segments()[0].source, range(0.5, 1.0));
    EXPECT_EQ(again->segments()[0].target, range(2.0, 2.5));

    auto second = composition->addMutableTrack(MediaType::video, 2);
    EXPECT_NE(second.get(), held.get()) << "held elsewhere: a new one";
    EXPECT_TRUE(second->segments().empty());
    ASSERT_EQ(held->segments().size(), 1u);
    EXPECT_EQ(held->segments()[0].source, range(0.5, 1.5));
    // What was copied before stays as it was.
    ASSERT_EQ(before->tracks().size(), 2u);
    EXPECT_EQ(before->tracks()[0]->segments().size(), 2u);
    EXPECT_EQ(before->tracks()[0]->segments()[1].sourceURL, b);
}

TEST(MultiplyByRatio, ExactAndRoundedDown)
{
    EXPECT_EQ(multiplyByRatio(MediaTime::make(10, 600), 3, 2), MediaTime::make(15, 600));
    EXPECT_EQ(multiplyByRatio(MediaTime::make(7, 600), 1, 2), MediaTime::make(3, 600));
    EXPECT_EQ(multiplyByRatio(MediaTime::make(-7, 600), 1, 2), MediaTime::make(-4, 600));
    EXPECT_FALSE(multiplyByRatio(MediaTime::make(7, 600), 1, 0).isValid());
    // No overflow on the way: 2^62 × 4 / 8.
    EXPECT_EQ(multiplyByRatio(MediaTime::make(std::int64_t(1) << 62, 1), 4, 8), MediaTime::make(std::int64_t(1) << 61, 1));
}
