#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/VideoComposition.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace studio;
using platform::media::MediaTime;
using platform::media::MediaTimeRange;

TEST(VideoComposition, StartsWithItsOneLayerInstruction)
{
    auto composition = VideoComposition::make();
    auto instruction = composition->instruction();
    ASSERT_TRUE(instruction);
    ASSERT_EQ(composition->instructions().size(), 1u);
    EXPECT_EQ(composition->instructions().front(), instruction);
    EXPECT_EQ(instruction->timeRange(), MediaTimeRange::zero());
    EXPECT_TRUE(instruction->sources().empty());
    EXPECT_EQ(instruction->presentation(), VideoPresentation::play());
    EXPECT_FALSE(instruction->enablePostProcessing());
    EXPECT_TRUE(instruction->containsTweening());
    EXPECT_FALSE(instruction->requiredSourceTrackIDs());
    EXPECT_EQ(instruction->passthroughTrackID(), 0);
}

TEST(VideoComposition, CopiesSeeChangesOfTheInstruction)
{
    auto composition = VideoComposition::make();
    auto copy = composition->copy();
    composition->instruction()->setPresentation(VideoPresentation::edit(VideoPresentation::Edit::crop));
    composition->instruction()->setTimeRange(MediaTimeRange::fromTo(MediaTime::zero(), MediaTime::make(600, 600)));
    auto shared = std::dynamic_pointer_cast<VideoComposition::LayerInstruction>(copy->instructions().front());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->presentation(), VideoPresentation::edit(VideoPresentation::Edit::crop));
    EXPECT_EQ(shared->timeRange().duration, MediaTime::make(600, 600));
    EXPECT_TRUE(copy->instruction(MediaTime::make(1, 2)));
}

TEST(VideoPresentation, EqualAndHashedByCase)
{
    const auto crop = VideoPresentation::edit(VideoPresentation::Edit::crop);
    EXPECT_EQ(crop, VideoPresentation::edit(VideoPresentation::Edit::crop));
    EXPECT_NE(crop, VideoPresentation::play());
    EXPECT_EQ(std::hash<VideoPresentation>()(crop), std::hash<VideoPresentation>()(VideoPresentation::edit(VideoPresentation::Edit::crop)));
    std::unordered_set<VideoPresentation> set {crop, VideoPresentation::play(), crop};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AssetComposition, IsAnEmptyPlatformComposition)
{
    auto composition = AssetComposition::make();
    EXPECT_TRUE(composition->tracks().empty());
    EXPECT_EQ(composition->duration(), MediaTime::zero());
}
