#include "CompositionFixture.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/NullAsset.hpp"
#include "Studio/Output/VideoComposition.hpp"

#include "Support/Environment.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::media::MediaTime;
using platform::media::MediaTimeRange;
using Tracks = Composition::Tracks;
using Source = VideoComposition::LayerInstruction::Source;

MediaTime seconds(double value)
{
    return MediaTime::makeWithSeconds(value, 600);
}

MediaTimeRange range(double start, double duration)
{
    return MediaTimeRange {seconds(start), seconds(duration)};
}

// The placeholder goes into a folder of the test.
struct PrimitivesTest : ::testing::Test {
    support::PrivateCacheHome cache;
};

std::shared_ptr<Track> still(double duration)
{
    return Track::make(Image::make(studioTest::picture(32, 24), duration));
}

std::shared_ptr<Track> movie(std::optional<Trim> trim = std::nullopt, double scale = 1)
{
    const auto path = movieFixture::movie("ten-seconds.mov", {"-f", "lavfi", "-i", "color=gray:size=64x48:rate=10:duration=10", "-c:v", "libx264"});
    auto track = Track::make(Container::make(QuickTime::make(path), trim));
    auto time = track->transform().time();
    time.scale = scale;
    track->transform().setTime(time);
    return track;
}

struct Built {
    std::vector<platform::media::CompositionTrackSegment> segments;
    VideoComposition::LayerInstruction::Sources sources;
};

// The one segment of each platform track and the sources, from a fresh copy.
Built built(const Composition& composition)
{
    Built result;
    for (auto& track : composition.primitive().asset()->tracks()) {
        EXPECT_EQ(track->segments().size(), 1u);
        if (!track->segments().empty())
            result.segments.push_back(track->segments().front());
    }
    result.sources = composition.primitive().mutableObjects.video->instruction()->sources();
    return result;
}

TEST_F(PrimitivesTest, AnEmptyCompositionStillGetsItsSizeAndFrameDuration)
{
    auto composition = Composition::make(Size(1280.0, 720.0, 2.0));
    auto video = composition->primitive().mutableObjects.video;
    EXPECT_TRUE(composition->primitive().mutableObjects.asset->tracks().empty());
    EXPECT_TRUE(video->instruction()->sources().empty());
    EXPECT_EQ(video->instruction()->timeRange(), (MediaTimeRange {MediaTime::zero(), MediaTime::zero()}));
    EXPECT_EQ(video->renderSize(), (platform::media::AssetSize {2560, 1440}));
    EXPECT_EQ(video->frameDuration(), MediaTime::make(1, 24));
}

TEST_F(PrimitivesTest, TracksShorterThanHalfAFrameAreLeftOut)
{
    struct Case {
        double rate;
        double shortest;
        double tooShort;
    };
    for (const Case& c : {Case {24, 0.05, 0.02}, Case {29.97, 0.05, 1.0 / 60}}) {
        auto composition = Composition::make(std::nullopt, c.rate);
        composition->add(still(c.shortest));
        composition->add(still(c.tooShort));
        EXPECT_EQ(built(*composition).segments.size(), 1u) << c.rate;
        EXPECT_EQ(composition->primitive().mutableObjects.video->frameDuration(), MediaTime::make(1, std::int32_t(c.rate)));
    }
}

TEST_F(PrimitivesTest, AStillIsThePlaceholderStretchedOverItsTime)
{
    auto composition = Composition::make();
    auto t = still(1.0);
    composition->add(t, nullptr, std::nullopt, 2.0);
    auto result = built(*composition);
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_EQ(result.segments[0].target, range(2.0, 1.0));
    EXPECT_EQ(result.segments[0].sourceURL, nullAsset()->url());
    EXPECT_TRUE(std::filesystem::exists(nullAsset()->url()));
    ASSERT_EQ(result.sources.size(), 1u);
    const Source& source = result.sources.begin()->second;
    EXPECT_EQ(source.track, t);
    EXPECT_EQ(source.index, 0);
    EXPECT_EQ(source.offset, seconds(2.0));
    EXPECT_EQ(source.range, range(2.0, 1.0));
    EXPECT_EQ(composition->primitive().mutableObjects.video->instruction()->timeRange(), range(0, 3.0));
}

TEST_F(PrimitivesTest, AMovieIsItsTrimmedPartStretchedByItsScale)
{
    struct Case {
        double scale;
        double target;
    };
    for (const Case& c : {Case {2, 17.0}, Case {1, 8.5}}) {
        auto composition = Composition::make();
        composition->add(movie(Trim {0.5, 1.0}, c.scale));
        auto result = built(*composition);
        ASSERT_EQ(result.segments.size(), 1u);
        EXPECT_EQ(result.segments[0].source, MediaTimeRange::fromTo(seconds(0.5), seconds(9.0))) << c.scale;
        EXPECT_EQ(result.segments[0].target, range(0, c.target)) << c.scale;
        EXPECT_EQ(result.sources.begin()->second.offset, seconds(-0.5));
        EXPECT_EQ(result.sources.begin()->second.range, range(0, c.target));
    }
}

TEST_F(PrimitivesTest, NegativeOffsetsCutWhatLiesBeforeZero)
{
    struct Case {
        double scale;
        double trimmedEnd; // seconds of source kept after the trim
        double lostSource;
    };
    // A 3 s track at −1 s: 1 s of composition time is lost, which is 1/scale source seconds.
    for (const Case& c : {Case {1, 3.0, 1.0}, Case {2, 1.5, 0.5}}) {
        auto composition = Composition::make();
        composition->add(movie(Trim {2.0, 10.0 - 2.0 - c.trimmedEnd}, c.scale), nullptr, std::nullopt, -1.0);
        auto result = built(*composition);
        ASSERT_EQ(result.segments.size(), 1u) << c.scale;
        EXPECT_EQ(result.segments[0].source.start, seconds(2.0 + c.lostSource)) << c.scale;
        EXPECT_EQ(result.segments[0].target, range(0, 2.0)) << c.scale;
        EXPECT_EQ(result.sources.begin()->second.range, range(0, 2.0)) << c.scale;
    }
}

TEST_F(PrimitivesTest, IndicesFollowTheTrackListAndSkipNothing)
{
    auto composition = Composition::make();
    auto gone = movie(Trim {0, 7.0});
    auto kept = still(2.0);
    composition->add(gone, nullptr, std::nullopt, -3.0);
    composition->add(kept);
    auto result = built(*composition);
    ASSERT_EQ(result.sources.size(), 1u);
    EXPECT_EQ(result.sources.begin()->second.track, kept);
    EXPECT_EQ(result.sources.begin()->second.index, 1);

    composition->arrange(kept, Composition::Position::first());
    composition->setOffset(0, gone);
    result = built(*composition);
    ASSERT_EQ(result.sources.size(), 2u);
    for (auto& [id, source] : result.sources)
        EXPECT_EQ(source.index, source.track == kept ? 0 : 1);
}

class NoVideo final : public AssetProvider {
public:
    double duration() const override { return 1; }
    Size size() const override { return Size(2, 2); }
    void image(double, ImageCompletion completion) override { completion(0, std::nullopt); }
    std::shared_ptr<AudiovisualPreviewRequest> requestPreviewAt(std::vector<double>, std::optional<petrin::Size>) override { return nullptr; }
    bool queue(const std::shared_ptr<AudiovisualPreviewRequest>&) override { return false; }
    std::shared_ptr<platform::media::Asset> asset() const override { return platform::media::CompositionAsset::make(MediaTime::zero(), {}); }
};

TEST_F(PrimitivesTest, ASourceWithoutVideoStops)
{
    EXPECT_DEATH(Composition::make(std::make_shared<NoVideo>()), "Cannot get source track from the asset.");
}

}}
