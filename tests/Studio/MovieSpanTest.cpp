#include "CompositionFixture.hpp"
#include "ExportFixture.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Compositor.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Output/VideoPresentation.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Renderer/RendererRequest.hpp"
#include "Studio/Studio/EditingError.hpp"
#include "Studio/Studio/Storyline.hpp"

#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Support/Environment.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;

// 2 s of 64×48 at 10 fps, frame k flat with red 20·k, green 128, blue 0.
const std::string twoSeconds = "color=black:size=64x48:rate=10:duration=2,format=gbrp,geq=r='mod(20*N,256)':g='128':b='0'";

std::vector<std::string> withLongSound(std::vector<std::string> video)
{
    for (std::string option : { "-f", "lavfi", "-i", "sine=duration=4", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0", "-c:a", "aac" })
        video.push_back(option);
    return video;
}

// The picture ends after 2 s, the sound after 4 s.
std::filesystem::path longSound()
{
    return movieFixture::movie("long-sound.mov", withLongSound({ "-f", "lavfi", "-i", twoSeconds }));
}

// The same, with the picture 1 s late: an empty edit before it, its first frame at 1 s.
std::filesystem::path lateVideo()
{
    auto options = withLongSound({ "-itsoffset", "1", "-f", "lavfi", "-i", twoSeconds });
    // Without this the muxer repeats the first frame over the gap instead.
    options.insert(options.end(), { "-fps_mode", "passthrough" });
    return movieFixture::movie("late-video.mov", options);
}

// The red of the middle pixel of a 32ARGB buffer.
int red(const platform::media::PixelBuffer& buffer)
{
    return movieFixture::middlePixel(buffer)[0];
}

// The red of the renderer's frame at that time; none when it draws nothing there.
std::optional<int> renderedRed(Renderer& renderer, double time)
{
    const auto buffer = movieFixture::renderedFrame(renderer, time);
    if (!buffer)
        return std::nullopt;
    return red(*buffer);
}

std::shared_ptr<Composition> compositionOf(const std::filesystem::path& movie)
{
    auto composition = Composition::make(QuickTime::make(movie));
    composition->setFrameRate(10);
    return composition;
}

class MovieSpan : public ::testing::Test {
protected:
    support::PrivateCacheHome cache;
};

TEST_F(MovieSpan, EditingSeesTheVideoNotTheSound)
{
    ASSERT_FALSE(longSound().empty());
    ASSERT_FALSE(lateVideo().empty());
    EXPECT_DOUBLE_EQ(QuickTime::make(longSound())->duration(), 2.0);
    // The late picture keeps its gap: it ends at 3 s of the file.
    EXPECT_DOUBLE_EQ(QuickTime::make(lateVideo())->duration(), 3.0);
}

// Each edit is applied with the frames it leaves, or refused with the model unchanged;
// nothing ends the program.
TEST_F(MovieSpan, TrimsAndOffsetsShowTheirFramesOrAreRefused)
{
    struct Case {
        std::string movie;
        double trimStart;
        double offset;
        // The source frame at composition time 0 and the number of frames exported;
        // no first frame when the edit is refused.
        std::optional<int> first;
        std::size_t frames;
    };
    const std::vector<Case> cases {
        { "long", 1.5, 0, 15, 5 },
        { "long", 2.5, 0, std::nullopt, 0 },
        { "long", 3.0, 0, std::nullopt, 0 },
        { "long", 0, -1, 10, 10 },
        // Wholly before zero: laid out, left out of the platform composition.
        { "long", 0, -3, -1, 0 },
        { "late", 1.5, 0, 5, 15 },
        { "late", 2.5, 0, 15, 5 },
        { "late", 3.0, 0, std::nullopt, 0 },
        { "late", 0, -1, 0, 20 },
        { "late", 0, -3, -1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie + " trim " + std::to_string(c.trimStart) + " offset " + std::to_string(c.offset));
        auto composition = compositionOf(c.movie == "long" ? longSound() : lateVideo());
        auto track = composition->tracks().front();
        const auto before = composition->time();
        try {
            if (c.trimStart != 0)
                track->container()->setTrim({ c.trimStart, 0 });
            if (c.offset != 0)
                composition->setOffset(c.offset, track);
            ASSERT_TRUE(c.first) << "applied";
        } catch (const EditingError& error) {
            ASSERT_FALSE(c.first) << error.description();
            EXPECT_EQ(error.kind(), EditingError::Kind::noVideoLeft);
            EXPECT_EQ(track->container()->trim(), Trim {});
            EXPECT_EQ(composition->time(), before);
            continue;
        }
        const auto frames = exportFixture::frames(*composition);
        if (*c.first < 0) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), c.frames);
        for (std::size_t k = 0; k < frames.size(); ++k)
            EXPECT_NEAR(red(*frames[k]), (20 * (*c.first + int(k))) % 256, 4) << "frame " << k;
    }
}

TEST_F(MovieSpan, ALateVideoSitsAtItsOwnStartInExportRendererAndPlayer)
{
    auto composition = compositionOf(lateVideo());
    composition->setMainStoryline(composition->storyline(composition->tracks()));
    EXPECT_DOUBLE_EQ(composition->time().duration, 3.0);

    const auto frames = exportFixture::frames(*composition);
    ASSERT_EQ(frames.size(), 30u);
    auto renderer = Renderer::make(composition);
    for (const double time : { 1.0, 1.5, 2.9 }) {
        SCOPED_TRACE(time);
        const int frame = int(std::lround((time - 1.0) * 10));
        const int expected = (20 * frame) % 256;
        EXPECT_NEAR(red(*frames[std::size_t(composition->frameForTime(time))]), expected, 4);
        auto drawn = renderedRed(*renderer, time);
        ASSERT_TRUE(drawn);
        EXPECT_NEAR(*drawn, expected, 4);
    }
    // Before the picture starts there is nothing to draw.
    EXPECT_FALSE(renderedRed(*renderer, 0.5));

    auto item = Player::makePlayerItem(*composition, VideoPresentation::play());
    EXPECT_DOUBLE_EQ(item->duration().seconds(), 3.0);
    auto player = Player::make();
    player->setComposition(composition);
    EXPECT_DOUBLE_EQ(player->time().duration(), 3.0);
}

// Times no timeline can hold are refused where they enter, the model unchanged.
TEST_F(MovieSpan, NonFiniteAndHugeTimesAreRefused)
{
    auto composition = compositionOf(longSound());
    auto track = composition->tracks().front();
    auto storyline = composition->storyline(composition->tracks());
    track->container()->setTrim({ 0.2, 0.1 });
    const auto trim = track->container()->trim();
    const auto time = composition->time();
    const auto offsets = composition->offsets();

    using Edit = std::function<void(double)>;
    const std::vector<std::pair<std::string, Edit>> edits {
        { "track offset", [&](double value) { composition->setOffset(value, track); } },
        { "storyline offset", [&](double value) { composition->setOffset(value, storyline); } },
        { "offset of an added track", [&](double value) { composition->add(Track::make(QuickTime::make(longSound())), nullptr, std::nullopt, value); } },
        { "trim start", [&](double value) { track->container()->setTrim({ value, 0 }); } },
        { "trim end", [&](double value) { track->container()->setTrim({ 0, value }); } },
        { "range", [&](double value) { track->container()->setRange(TimeRange(value, value)); } },
        { "time scale", [&](double value) { track->transform().setTime({ value }); } },
    };
    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1e300 };
    for (const auto& [name, edit] : edits) {
        for (double value : values) {
            SCOPED_TRACE(name + " " + std::to_string(value));
            try {
                edit(value);
                ADD_FAILURE() << "applied";
            } catch (const EditingError& error) {
                EXPECT_EQ(error.kind(), EditingError::Kind::invalidTime) << error.description();
            }
            EXPECT_EQ(composition->tracks().size(), 1u);
            EXPECT_EQ(track->container()->trim(), trim);
            EXPECT_EQ(track->transform().time().scale, 1.0);
            EXPECT_EQ(composition->offsets(), offsets);
            EXPECT_EQ(composition->time(), time);
        }
    }
}

}}
