#include "CompositionFixture.hpp"
#include "ExportFixture.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Media/QuickTime.hpp"

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Support/Environment.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::media::MediaTime;

// R, G, B of a pixel, y from the top row.
std::array<int, 3> rgb(const platform::media::PixelBuffer& buffer, int x, int y)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow() + x * 4;
    return {p[1], p[2], p[3]};
}

void expectNear(std::array<int, 3> actual, std::array<int, 3> expected, const std::string& where)
{
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(actual[channel], expected[channel], 8) << where << " channel " << channel;
}

TEST(CompositionExport, AMovieWithAStillOnTopReadsFrameByFrame)
{
    support::PrivateCacheHome cache;
    auto composition = Composition::make(QuickTime::make(movieFixture::colourIndexedProRes()));
    composition->setFrameRate(10);
    composition->setMainStoryline(composition->storyline(composition->tracks()));
    auto red = platform::graphics::CIImage::withColor({1, 0, 0, 1}).cropped(platform::graphics::Rect::make(0, 0, 32, 24));
    composition->add(Track::make(Image::make(red, 1.0)), nullptr, std::nullopt, 1.0);

    auto frames = exportFixture::frames(*composition);
    ASSERT_EQ(frames.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        const std::array<int, 3> movie {(20 * k) % 256, 128, 0};
        const bool covered = k >= 10 && k < 20;
        expectNear(rgb(*frames[k], 8, 40), covered ? std::array {255, 0, 0} : movie, "lower left of frame " + std::to_string(k));
        expectNear(rgb(*frames[k], 48, 8), movie, "upper right of frame " + std::to_string(k));
    }

    // A trim change lays the composition out again; the next read follows it.
    int changes = 0;
    auto observation = composition->compositionDidChange().observeValues([&](const platform::reactive::Unit&) { ++changes; });
    composition->tracks().front()->container()->setTrim(Trim {0, 1.0});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(exportFixture::frames(*composition).size(), 20u);
}

TEST(CompositionExport, SpeedAndTranslationReachTheFrames)
{
    auto composition = Composition::make(QuickTime::make(movieFixture::colourIndexedProRes()));
    composition->setFrameRate(10);
    auto track = composition->tracks().front();
    track->container()->setTrim(Trim {0.5, 1.0});
    auto time = track->transform().time();
    time.scale = 2;
    track->transform().setTime(time);
    auto frames = exportFixture::frames(*composition);
    ASSERT_EQ(frames.size(), 30u);
    for (int k = 0; k < 30; k += 7)
        expectNear(rgb(*frames[k], 32, 24), {(20 * (5 + k / 2)) % 256, 128, 0}, "frame " + std::to_string(k));

    time.scale = 1;
    track->transform().setTime(time);
    track->container()->setTrim(Trim {});
    auto image = track->transform().image();
    image.translate = {16, 0};
    track->transform().setImage(image);
    frames = exportFixture::frames(*composition);
    ASSERT_EQ(frames.size(), 30u);
    const auto* left = static_cast<const std::uint8_t*>(frames[3]->baseAddress()) + 20 * frames[3]->bytesPerRow();
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[15 * 4 + 1], 0);
    expectNear(rgb(*frames[3], 40, 20), {60, 128, 0}, "moved frame 3");
}

}}
