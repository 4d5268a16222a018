#include "Platform/Graphics/GIFSource.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/GIFSourceFixture.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::graphics;

ImageData share(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

const Pixel palette[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

TEST(GIFSource, DelaysFollowTheGraphicControlExtensions)
{
    struct Case {
        std::optional<int> raw;
        std::optional<double> unclamped;
        std::optional<double> delay;
    };
    const Case cases[] = {
        {0, 0.0, 0.1},
        {1, 0.01, 0.1},
        {5, 0.05, 0.1},
        {std::nullopt, std::nullopt, std::nullopt},
        {10, 0.1, 0.1},
        {25, 0.25, 0.25},
    };
    std::vector<gifFixture::Frame> frames;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        frames.push_back({int(i % 4), cases[i].raw});
    auto source = GIFSource::make(share(gifFixture::makeGIF(frames)));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "com.compuserve.gif");
    ASSERT_EQ(source->count(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto properties = source->properties(i);
        ASSERT_TRUE(properties);
        EXPECT_EQ(properties->pixelWidth, 4.0);
        EXPECT_EQ(properties->pixelHeight, 2.0);
        ASSERT_TRUE(properties->gif);
        EXPECT_EQ(properties->gif->unclampedDelayTime, cases[i].unclamped);
        EXPECT_EQ(properties->gif->delayTime, cases[i].delay);
    }
    EXPECT_FALSE(source->properties(std::size(cases)));
}

TEST(GIFSource, DecodesEveryFrameInOrderAndAfterGoingBack)
{
    auto source = GIFSource::make(share(gifFixture::makeGIF({{0, 10}, {1, 10}, {2, 10}, {3, 10}})));
    ASSERT_TRUE(source);
    auto check = [&](std::size_t index) {
        SCOPED_TRACE(index);
        auto image = source->image(index);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 4);
        EXPECT_EQ(image->height(), 2);
        EXPECT_EQ(image->pixelFormat(), platform::media::kCVPixelFormatType_32ARGB);
        EXPECT_EQ(image->pixel(0, 0), palette[index]);
        EXPECT_EQ(image->pixel(3, 1), palette[index]);
    };
    for (std::size_t i = 0; i < 4; ++i)
        check(i);
    check(1);
    check(3);
    EXPECT_FALSE(source->image(4));
}

TEST(GIFSource, RefusesWhatIsNoGIF)
{
    EXPECT_FALSE(GIFSource::make(share({})));
    EXPECT_FALSE(GIFSource::make(share({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D})));
    EXPECT_FALSE(GIFSource::make(share({'G', 'I', 'F', '8', '9', 'a', 4, 0})));
}

TEST(GIFSource, EmptyOrOversizedScreenHasNoPixelSize)
{
    for (auto [width, height] : {std::pair {0, 2}, std::pair {4, 0}, std::pair {20000, 1}}) {
        auto bytes = gifFixture::makeGIF({{0, 10}});
        bytes[6] = std::uint8_t(width & 0xFF);
        bytes[7] = std::uint8_t(width >> 8);
        bytes[8] = std::uint8_t(height & 0xFF);
        bytes[9] = std::uint8_t(height >> 8);
        auto source = GIFSource::make(share(bytes));
        ASSERT_TRUE(source);
        auto properties = source->properties(0);
        ASSERT_TRUE(properties);
        EXPECT_FALSE(properties->pixelWidth);
        EXPECT_FALSE(source->image(0));
    }
}

TEST(GIFSource, TruncatedFilesKeepTheirCompleteFramesAndNeverCrash)
{
    const auto whole = gifFixture::makeGIF({{0, 10}, {1, 20}, {2, 30}});
    // Header, screen and table take 25 bytes; each frame as much as the next, its
    // 8-byte control extension first; the trailer last.
    const std::size_t frameLength = (whole.size() - 25 - 1) / 3;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        auto blocks = walkGIFBlocks(cut);
        auto source = GIFSource::make(share(cut));
        EXPECT_EQ(bool(blocks), bool(source));
        if (!source)
            continue;
        EXPECT_FALSE(source->blocks().isComplete);
        EXPECT_LE(source->count(), 3u);
        bool insideAnImage = false;
        for (std::size_t k = 0; k < 3; ++k)
            insideAnImage = insideAnImage || (length > 25 + k * frameLength + 8 && length < 25 + (k + 1) * frameLength);
        EXPECT_EQ(source->blocks().endsInsideAnImage, insideAnImage);
        for (std::size_t i = 0; i < source->count(); ++i) {
            auto image = source->image(i);
            if (image) {
                EXPECT_EQ(image->pixel(0, 0), palette[i]);
            }
        }
    }
}

TEST(GIFSourceBlocks, ExtensionBelongsOnlyToTheNextImageAndOtherExtensionsAreSkipped)
{
    auto bytes = gifFixture::makeGIF({{0, 7}, {1, std::nullopt}});
    // An application extension (NETSCAPE loop) before the first image changes nothing.
    const std::uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    bytes.insert(bytes.begin() + 6 + 7 + 12, std::begin(loop), std::end(loop));
    auto blocks = walkGIFBlocks(bytes);
    ASSERT_TRUE(blocks);
    EXPECT_TRUE(blocks->isComplete);
    ASSERT_EQ(blocks->frames.size(), 2u);
    EXPECT_EQ(blocks->frames[0].delayCentiseconds, 7);
    EXPECT_EQ(blocks->frames[1].delayCentiseconds, std::nullopt);
    EXPECT_EQ(blocks->frames[1].width, 4);
}

TEST(GIFSource, ReadsAGIFWrittenByTheFFmpegCommandLine)
{
    support::TemporaryDirectory folder;
    const auto path = std::filesystem::path(folder.path()) / "cli.gif";
    ASSERT_TRUE(0 == support::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "20",
        path.string()}));
    auto data = readImageFile(path);
    ASSERT_TRUE(data);
    auto source = GIFSource::make(*data);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(source->properties(i)->gif->unclampedDelayTime, 0.1);
        auto image = source->image(i);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 64);
        EXPECT_EQ(image->height(), 48);
    }
}

}}
