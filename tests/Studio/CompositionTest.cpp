#include "CompositionFixture.hpp"

#include "Studio/Output/VideoComposition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using studioTest::NotificationRecorder;
using studioTest::track;
using Names = std::vector<std::string>;

void expectSize(const Size& size, double width, double height, double density)
{
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);
    EXPECT_EQ(size.pixelDensity, density);
}

TEST(Composition, StartsEmptyAtTheDefaultSizeAndRate)
{
    auto composition = Composition::make();
    EXPECT_TRUE(composition->tracks().empty());
    EXPECT_TRUE(composition->storylines().empty());
    EXPECT_FALSE(composition->mainStoryline());
    EXPECT_TRUE(composition->offsets().empty());
    EXPECT_EQ(composition->time(), Composition::Time());
    EXPECT_EQ(composition->time().duration, 0);
    expectSize(composition->size(), 1280, 720, 1);
    EXPECT_EQ(composition->frameRate(), 24);
    EXPECT_TRUE(composition->isEmpty());
    EXPECT_EQ(composition->frameCount(), 0);
    EXPECT_FALSE(composition->crop());
    expectSize(composition->intrinsicSize(), 1280, 720, 1);
    EXPECT_EQ(composition, composition);
    EXPECT_NE(*composition, *Composition::make());
}

TEST(Composition, NotificationNamesJoinTypeEventAndNotification)
{
    EXPECT_EQ(Composition::compositionDidChangeNotification(), "CompositionCompositionDidChangeNotification");
    EXPECT_EQ(Composition::configurationDidChangeNotification(), "CompositionConfigurationDidChangeNotification");
    EXPECT_EQ(Composition::tracksDidChangeNotification(), "CompositionTracksDidChangeNotification");
    EXPECT_EQ(Composition::storylinesDidChangeNotification(), "CompositionStorylinesDidChangeNotification");
}

TEST(Composition, SizeSetterPostsChangeThenConfiguration)
{
    NotificationRecorder recorder;
    auto same = Composition::make(Composition::Default::size());
    EXPECT_EQ(recorder.take(), Names {});
    auto other = Composition::make(Size(640, 480));
    EXPECT_EQ(recorder.take(), (Names {"Composition", "Configuration"}));
    other->setSize(Size(320.0, 240.0, 2.0));
    EXPECT_EQ(recorder.take(), (Names {"Composition", "Configuration"}));
    EXPECT_EQ(other->primitive().mutableObjects.video->renderSize(), (platform::media::AssetSize {640, 480}));
    other->setSize(Size(320.0, 240.0, 2.0));
    EXPECT_EQ(recorder.take(), Names {});
}

TEST(Composition, FrameRateSetterPostsOnlyCompositionChange)
{
    NotificationRecorder recorder;
    auto composition = Composition::make();
    struct Case {
        double rate;
        double stored;
        Names posted;
        std::int32_t timescale;
    };
    const Case cases[] = {
        {30, 30, {"Composition"}, 30},
        {29.97, 29.97, {"Composition"}, 29},
        {29.97, 29.97, {}, 29},
        {0.5, 29.97, {}, 29},
        {std::nan(""), 29.97, {}, 29},
        {std::numeric_limits<double>::infinity(), 29.97, {}, 29},
        {1e12, 29.97, {}, 29},
    };
    for (const auto& c : cases) {
        composition->setFrameRate(c.rate);
        EXPECT_EQ(composition->frameRate(), c.stored) << c.rate;
        EXPECT_EQ(recorder.take(), c.posted) << c.rate;
        EXPECT_EQ(composition->primitive().mutableObjects.video->frameDuration(), platform::media::MediaTime::make(1, c.timescale)) << c.rate;
    }
}

TEST(Composition, ConvertsBetweenTimesAndFrames)
{
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {track(2.5)});
    EXPECT_EQ(composition->frameCount(), 60);
    EXPECT_EQ(composition->frameForTime(1.99), 47);
    EXPECT_DOUBLE_EQ(composition->frameTime(1.99), 2.0);
    EXPECT_DOUBLE_EQ(composition->timeForFrame(12), 0.5);
    EXPECT_EQ(composition->frameForTime(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(composition->frameForTime(std::nan("")), 0);

    composition->setFrameRate(10);
    EXPECT_EQ(composition->frameRange(TimeRange(0.01, 0.99)), TimeRange(0.0, 1.0));
    const TimeRange nan = TimeRange::null();
    EXPECT_TRUE(composition->frameRange(nan).isNull());
    EXPECT_EQ(composition->frameRange(TimeRange::infinite()), TimeRange::infinite());
}

TEST(Composition, CropIsTheTracksCommonCropInPoints)
{
    auto first = track(4);
    auto second = track(4);
    auto composition = Composition::make(Size(640.0, 360.0, 2.0), std::nullopt, Composition::Tracks {first, second});
    auto cropTo = [](const std::shared_ptr<Track>& track, std::optional<petrin::Rect> crop) {
        auto image = track->transform().image();
        image.crop = crop;
        track->transform().setImage(image);
    };
    cropTo(first, petrin::Rect::make(0, 0, 200, 100));
    EXPECT_FALSE(composition->crop());
    cropTo(second, petrin::Rect::make(0, 0, 200, 100));
    EXPECT_EQ(composition->crop(), petrin::Rect::make(0, 0, 100, 50));
    cropTo(second, petrin::Rect::make(0, 0, 200, 101));
    EXPECT_FALSE(composition->crop());

    NotificationRecorder recorder;
    composition->setCrop(petrin::Rect::make(10, 10, 300, 200));
    EXPECT_EQ(first->transform().image().crop, petrin::Rect::make(20, 20, 600, 400));
    EXPECT_EQ(second->transform().image().crop, petrin::Rect::make(20, 20, 600, 400));
    expectSize(composition->size(), 300, 200, 2);
    // Each track's new crop lays the composition out again, then the size changes.
    EXPECT_EQ(recorder.take(), (Names {"Composition", "Composition", "Composition", "Configuration"}));

    composition->setCrop(std::nullopt);
    EXPECT_FALSE(first->transform().image().crop);
    EXPECT_FALSE(second->transform().image().crop);
    expectSize(composition->size(), 64, 48, 2);
}

TEST(Composition, IntrinsicSizeIsTheFirstSourcesSize)
{
    auto composition = Composition::make(studioTest::FakeSource::make(3, Size(100.0, 50.0, 2.0)));
    expectSize(composition->size(), 100, 50, 2);
    expectSize(composition->intrinsicSize(), 100, 50, 2);
    ASSERT_EQ(composition->tracks().size(), 1u);
    EXPECT_EQ(composition->time().duration, 3);
}

TEST(Composition, MainStorylineMustBeOneOfItsStorylines)
{
    auto a = track(2);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {a});
    auto storyline = composition->storyline({a});
    NotificationRecorder recorder;
    composition->setMainStoryline(Storyline::make());
    EXPECT_FALSE(composition->mainStoryline());
    EXPECT_EQ(recorder.take(), Names {"Storylines"});
    composition->setMainStoryline(storyline);
    EXPECT_EQ(composition->mainStoryline(), storyline);
    EXPECT_TRUE(storyline->isMain());
    EXPECT_EQ(recorder.take(), Names {"Storylines"});
    composition->setMainStoryline(storyline);
    EXPECT_EQ(recorder.take(), Names {});
}

TEST(Composition, RawTrackListSetterChangesNothingElse)
{
    auto a = track(2);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {a});
    NotificationRecorder recorder;
    auto b = track(3);
    composition->setTracks({a, b});
    EXPECT_EQ(recorder.take(), Names {});
    EXPECT_EQ(composition->offsets().size(), 1u);
    EXPECT_EQ(composition->time().end, 2);
    EXPECT_FALSE(b->composition());
}

TEST(Composition, NotificationBufferPostsEverythingInOrder)
{
    auto composition = Composition::make();
    NotificationRecorder recorder;
    Composition::NotificationBuffer buffer;
    buffer.append({Composition::compositionDidChangeNotification(), composition, {}});
    buffer.append({Composition::tracksDidChangeNotification(), composition, {}});
    buffer.append({Composition::compositionDidChangeNotification(), composition, {}});
    buffer.post();
    EXPECT_EQ(recorder.take(), (Names {"Composition", "Tracks", "Composition"}));
    EXPECT_EQ(buffer.count(), 0u);
    buffer.post();
    EXPECT_EQ(recorder.take(), Names {});
}

TEST(Composition, ReactiveMembersFollowTheNotifications)
{
    auto composition = Composition::make();
    int changes = 0;
    auto observation = composition->compositionDidChange().observeValues([&](const platform::reactive::Unit&) { ++changes; });
    auto reactive = composition->reactive();
    std::vector<std::size_t> trackCounts;
    auto tracksObservation = reactive.tracks->signal().observeValues([&](const Composition::Tracks& tracks) { trackCounts.push_back(tracks.size()); });
    auto a = track(1);
    composition->add(a);
    composition->add(track(1));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(trackCounts, (std::vector<std::size_t> {1, 2}));
    EXPECT_EQ(reactive.tracks->value().size(), 2u);
    EXPECT_TRUE(reactive.storylines->value().empty());
}

}}
