#include "FakeSource.hpp"

#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"

#include "Studio/Studio/EditingError.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using studioTest::FakeSource;

std::shared_ptr<Track> halfSpeedTrack(std::shared_ptr<FakeSource> source = FakeSource::make(10))
{
    auto track = Track::make(Container::make(source, Trim { 1, 2 }));
    track->transform().setTime({ 0.5 });
    return track;
}

TEST(Container, DurationAndRangeFollowTheTrim)
{
    auto container = Container::make(FakeSource::make(10), Trim { 1, 2 });
    EXPECT_EQ(container->duration(), 7);
    EXPECT_EQ(container->range(), TimeRange(1, 8));
    container->setDuration(5);
    EXPECT_EQ(container->trim(), (Trim { 1, 4 }));
    container->setDuration(20);
    EXPECT_EQ(container->trim(), (Trim { 1, 0 }));
    container->setRange(TimeRange(2, 6));
    EXPECT_EQ(container->trim(), (Trim { 2, 4 }));
    EXPECT_EQ(Container::make(FakeSource::make(10))->trim(), (Trim { 0, 0 }));
}

TEST(Container, TrimsBeyondTheSourceLeaveAnEmptyRange)
{
    auto container = Container::make(FakeSource::make(10), Trim { 6, 6 });
    EXPECT_EQ(container->duration(), 0);
    EXPECT_EQ(container->range(), TimeRange(6, 6));
}

TEST(Container, SendsOnlyRealTrimChanges)
{
    auto container = Container::make(FakeSource::make(10), Trim { 1, 2 });
    std::vector<Trim> sent;
    container->trimSignal().observeValues([&](const Trim& trim) { sent.push_back(trim); });
    container->setTrim({ 1, 2 });
    container->setTrim({ 1, 2.5 });
    EXPECT_EQ(sent, (std::vector<Trim> { { 1, 2.5 } }));
    auto proxy = container->reactiveTrim();
    proxy->setValue({ 0, 0 });
    EXPECT_EQ(container->trim(), (Trim { 0, 0 }));
    EXPECT_EQ(sent.size(), 2u);
}

TEST(Container, SnapshotRestoresTheTrim)
{
    auto container = Container::make(FakeSource::make(10), Trim { 1, 2 });
    auto snapshot = container->snapshot();
    EXPECT_FALSE(snapshot->isMutable());
    container->setTrim({ 3, 2 });
    EXPECT_TRUE(snapshot->isMutable());
    snapshot->restore();
    EXPECT_FALSE(snapshot->isMutable());
    EXPECT_EQ(container->trim(), (Trim { 1, 2 }));
}

TEST(Track, DetachedTimeStartsAtZeroAndScalesTheDuration)
{
    auto track = halfSpeedTrack();
    auto time = track->time();
    EXPECT_EQ(time.duration(), 3.5);
    EXPECT_EQ(time.start(), 0);
    EXPECT_EQ(time.end(), 3.5);
    EXPECT_EQ(time.range(), TimeRange(0, 3.5));
    time.setStart(4);
    time.setEnd(10);
    EXPECT_EQ(time.start(), 0);
    EXPECT_EQ(time.description(), "0.0 - 3.5 (3.5)");
    time.setDuration(2);
    EXPECT_EQ(track->container()->trim(), (Trim { 1, 5 }));
    // A negative scale, which no editor writes, shows nothing; a NaN one is refused.
    track->transform().setTime({ -1.0 });
    EXPECT_EQ(track->time().duration(), 0);
    EXPECT_EQ(track->time().range(), TimeRange(0, 0));
    EXPECT_THROW(track->transform().setTime({ std::numeric_limits<double>::quiet_NaN() }), EditingError);
    EXPECT_EQ(track->transform().time().scale, -1.0);
}

TEST(Track, SplitGivesTwoHalvesInsideTheTrackOnly)
{
    auto track = halfSpeedTrack();
    auto halves = track->split(1.5);
    ASSERT_TRUE(halves);
    auto [lhs, rhs] = *halves;
    EXPECT_EQ(lhs->container()->trim(), (Trim { 1, 6 }));
    EXPECT_DOUBLE_EQ(lhs->time().duration(), 1.5);
    EXPECT_EQ(rhs->container()->trim(), (Trim { 4, 2 }));
    EXPECT_DOUBLE_EQ(rhs->time().duration(), 2);
    EXPECT_EQ(track->container()->trim(), (Trim { 1, 2 }));
    EXPECT_FALSE(track->split(0));
    EXPECT_FALSE(track->split(3.5));
    EXPECT_FALSE(track->split(-1));
}

TEST(Track, DuplicateKeepsTransformsAndTrimOnANewContainer)
{
    auto track = halfSpeedTrack();
    auto image = track->transform().image();
    image.crop = petrin::Rect::make(4, 5, 20, 30);
    track->transform().setImage(image);
    auto copy = track->duplicate();
    EXPECT_NE(copy, track);
    EXPECT_NE(copy->container(), track->container());
    EXPECT_EQ(copy->container()->audiovisual(), track->container()->audiovisual());
    EXPECT_EQ(copy->transform().image(), image);
    EXPECT_EQ(copy->transform().time().scale, 0.5);
    EXPECT_EQ(copy->container()->trim(), (Trim { 1, 2 }));
    EXPECT_FALSE(copy->composition());
    copy->container()->setTrim({ 0, 0 });
    EXPECT_EQ(track->container()->trim(), (Trim { 1, 2 }));
}

TEST(Track, SnapshotSeesCropChangesAndRestoresThem)
{
    auto track = halfSpeedTrack();
    auto snapshot = track->snapshot();
    EXPECT_FALSE(snapshot->isMutable());
    auto image = track->transform().image();
    image.crop = petrin::Rect::make(0, 0, 10, 10);
    track->transform().setImage(image);
    EXPECT_TRUE(snapshot->isMutable());
    snapshot->restore();
    EXPECT_FALSE(snapshot->isMutable());
    EXPECT_FALSE(track->transform().image().crop);
    track->transform().setTime({ 2 });
    EXPECT_TRUE(snapshot->isMutable());
}

TEST(Track, RenderScalesToTheAskedDensity)
{
    auto image = studioTest::picture(10, 20);
    auto transform = Track::Transform {};
    struct Case {
        std::optional<Size> size;
        double width;
    };
    const Case cases[] = { { Size(10, 20, 1.0), 20 }, { Size(5, 10, 2.0), 10 }, { std::nullopt, 10 } };
    for (const auto& row : cases) {
        Track::Render render(image, row.size);
        EXPECT_EQ(render.imageAtPixelDensity(2).extent().width(), row.width);
    }
}

TEST(Track, RenderAsksTheSourceAtTheTrimmedTime)
{
    auto source = FakeSource::make(10, Size(64, 48, 2.0));
    auto track = halfSpeedTrack(source);
    std::shared_ptr<Track::Render> rendered;
    double reported = -1;
    track->render(2, [&](double time, std::shared_ptr<Track::Render> render) {
        reported = time;
        rendered = std::move(render);
    });
    EXPECT_EQ(source->asked(), std::vector<double> { 3 });
    EXPECT_EQ(reported, 3);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size, Size(64, 48, 2.0));
    ASSERT_TRUE(rendered->transform);
    EXPECT_EQ(rendered->transform->track, track);
    track->render(20, [&](double, std::shared_ptr<Track::Render> render) { rendered = std::move(render); });
    EXPECT_FALSE(rendered);
}

TEST(TrackTransform, MatrixTranslatesFirstThenScalesThenRotates)
{
    Track::Transform::Image image;
    image.translate = { 10, 20 };
    image.crop = petrin::Rect::make(4, 5, 20, 30);
    EXPECT_EQ(image.matrix(), platform::graphics::AffineTransform::translation(6, 15));
    image.scale = { 2, 3 };
    image.rotate = M_PI / 2;
    auto moved = image.matrix().apply(platform::graphics::Point { 4, 5 });
    // (4, 5) → translated (10, 20) → scaled (20, 60) → rotated a quarter (−60, 20).
    EXPECT_NEAR(moved.x, -60, 1e-9);
    EXPECT_NEAR(moved.y, 20, 1e-9);
}

TEST(TrackTransform, CodesUnderTheFieldNames)
{
    platform::foundation::PropertyListEncoder encoder;
    platform::foundation::PropertyListDecoder decoder;
    Track::Transform::Image image;
    image.rotate = 0.5;
    image.scale = { 2, 3 };
    image.translate = { 4, 5 };
    auto plain = encoder.encodeToValue(image);
    EXPECT_EQ(plain.dictionary()->keys(), (std::vector<std::string> { "rotate", "scale", "translate" }));
    EXPECT_EQ(decoder.decodeFromValue<Track::Transform::Image>(plain), image);
    image.crop = petrin::Rect::make(1, 2, 3, 4);
    auto cropped = encoder.encodeToValue(image);
    EXPECT_TRUE(cropped.dictionary()->contains("crop"));
    EXPECT_EQ(decoder.decodeFromValue<Track::Transform::Image>(cropped), image);
    auto time = encoder.encodeToValue(Track::Transform::Time { 0.5 });
    EXPECT_EQ(time.dictionary()->keys(), std::vector<std::string> { "scale" });
    EXPECT_EQ(decoder.decodeFromValue<Track::Transform::Time>(time).scale, 0.5);
}

TEST(TrackReactive, TimeFiresOnTrimAndScaleChanges)
{
    auto track = halfSpeedTrack();
    auto reactive = track->reactive();
    std::vector<double> durations;
    reactive.time->signal().observeValues([&](const Track::Time& time) { durations.push_back(time.duration()); });
    std::vector<Track::Transform::Image> images;
    reactive.transformImage->signal().observeValues([&](const Track::Transform::Image& image) { images.push_back(image); });
    track->container()->setTrim({ 1, 3 });
    track->transform().setTime({ 1 });
    track->transform().setTime({ 1 });
    EXPECT_EQ(durations, (std::vector<double> { 3, 6 }));
    Track::Transform::Image rotated;
    rotated.rotate = 1;
    reactive.transformImage->setValue(rotated);
    reactive.transformImage->setValue(rotated);
    EXPECT_EQ(images.size(), 1u);
    EXPECT_EQ(reactive.transformTime->value().scale, 1);
}

TEST(TrackTime, DescriptionUsesShortestDecimals)
{
    auto track = Track::make(Container::make(FakeSource::make(3.5)));
    EXPECT_EQ(track->time().description(), "0.0 - 3.5 (3.5)");
    track->transform().setTime({ 0.1 });
    EXPECT_EQ(track->time().description(), "0.0 - 0.35000000000000003 (0.35000000000000003)");
}

}}
