#include "Media/ErrorText.hpp"
#include "Media/Reader/ImageSetReader.hpp"

#include "Fakes.hpp"
#include "Platform/Graphics/GIFSourceFixture.hpp"
#include "Platform/Graphics/Image.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace media;
using platform::graphics::Pixel;
using platform::media::MediaTime;

Pixel pixelAt(const SampleBufferPtr& sample, int x, int y)
{
    return platform::graphics::readPixel(*sample->imageBuffer(), x, y);
}

// The tool's colour sources pass through YUV, so full components come back a little short.
::testing::AssertionResult near(Pixel actual, Pixel expected)
{
    auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue)
        && close(actual.alpha, expected.alpha))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << int(actual.red) << "," << int(actual.green) << "," << int(actual.blue) << ","
                                         << int(actual.alpha);
}

// Red 40×30, blue 20×10 and green 80×60 PNGs, made in one run of the tool.
class ImageSetReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(0 == support::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=40x30", "-f", "lavfi", "-i",
            "color=c=blue:size=20x10", "-f", "lavfi", "-i", "color=c=green:size=80x60", "-map", "0", "-frames:v", "1", red.string(), "-map",
            "1", "-frames:v", "1", blue.string(), "-map", "2", "-frames:v", "1", green.string()}));
        gifFixture::writeFile(text, {'n', 'o', 'p', 'e'});
    }

    support::TemporaryDirectory folder;
    std::filesystem::path red = std::filesystem::path(folder.path()) / "red.png";
    std::filesystem::path blue = std::filesystem::path(folder.path()) / "blue.png";
    std::filesystem::path green = std::filesystem::path(folder.path()) / "green.png";
    std::filesystem::path text = std::filesystem::path(folder.path()) / "text.png";
    mediatest::LoggerScope logs;
};

TEST_F(ImageSetReaderTest, ThreeImagesWithoutADurationLast80MillisecondsEach)
{
    auto asset = ImageSetAsset::make({red, blue, green});
    EXPECT_EQ(asset->imageCount(), 3u);
    EXPECT_EQ(asset->imageDuration(), 0.08);
    EXPECT_EQ(asset->size(), (platform::graphics::Size {40, 30}));
    auto reader = ImageSetReader::make(asset);
    EXPECT_EQ(reader->source()->info()->duration(), MediaTime::make(144, 600));
    EXPECT_EQ(reader->description(), "ImageSetReader(size: <w:40 h:30>, fps: nil, length: 0.2s)");
    const double times[] = {0, 0.08, 0.16};
    const double progress[] = {0, 0.333, 0.667};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto sample = reader->read();
        ASSERT_TRUE(sample);
        EXPECT_NEAR(sample->presentationTimeStamp().seconds(), times[i], 1e-9);
        EXPECT_DOUBLE_EQ(reader->progress(), progress[i]);
        EXPECT_EQ(sample->imageBuffer()->width(), 40);
        EXPECT_EQ(sample->imageBuffer()->height(), 30);
    }
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::finished);
}

TEST_F(ImageSetReaderTest, ImagesOfOtherSizesAreDrawnUnscaledAtTheBottomLeftOverTransparency)
{
    auto reader = ImageSetReader::make(ImageSetAsset::make({red, blue, green, red}, 0.04));
    auto first = reader->read();
    ASSERT_TRUE(first);
    EXPECT_TRUE(near(pixelAt(first, 39, 0), {255, 0, 0, 255}));
    first.reset();
    // The pool hands the same buffer back: nothing of the red frame may stay.
    auto second = reader->read();
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->presentationTimeStamp().seconds(), 0.04, 1e-9);
    EXPECT_TRUE(near(pixelAt(second, 0, 29), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixelAt(second, 19, 20), {0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(second, 0, 0), (Pixel {0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(second, 39, 29), (Pixel {0, 0, 0, 0}));
    auto third = reader->read();
    ASSERT_TRUE(third);
    EXPECT_NEAR(third->presentationTimeStamp().seconds(), 0.08, 1e-9);
    EXPECT_EQ(pixelAt(third, 0, 0).green, pixelAt(third, 39, 29).green);
    EXPECT_GT(pixelAt(third, 0, 0).green, 100);
    EXPECT_EQ(pixelAt(third, 0, 0).alpha, 255);
}

TEST_F(ImageSetReaderTest, OpeningFailures)
{
    auto openError = [&](std::vector<std::filesystem::path> urls) -> std::optional<ImageSetAsset::Error> {
        try {
            ImageSetAsset::make(std::move(urls));
        } catch (const ImageSetAsset::Error& error) {
            return error;
        }
        return std::nullopt;
    };
    EXPECT_EQ(openError({}), ImageSetAsset::Error::cannotCreateSource());
    EXPECT_EQ(openError({text, red}), ImageSetAsset::Error::cannotReadImage(0));
    EXPECT_EQ(openError({std::filesystem::path(folder.path()) / "missing.png"}), ImageSetAsset::Error::cannotReadImage(0));
    // Later files are not opened yet.
    EXPECT_EQ(openError({red, text}), std::nullopt);
}

TEST_F(ImageSetReaderTest, AnUnreadableThirdImageFailsTheReaderAfterTwoFrames)
{
    auto asset = ImageSetAsset::make({red, blue, text});
    auto reader = ImageSetReader::make(asset);
    ASSERT_TRUE(reader->read());
    ASSERT_TRUE(reader->read());
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::failed);
    auto error = errorAs<ImageSetAsset::Error>(reader->error());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ImageSetAsset::Error::cannotReadImage(2));
    auto lines = logs.logger->texts("error");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ImageSetReader(size: <w:40 h:30>, fps: nil, length: 0.2s) failed with error: cannotReadImage(index: 2)");
    EXPECT_THROW(asset->image(3), ImageSetAsset::Error);
    try {
        asset->image(3);
    } catch (const ImageSetAsset::Error& thrown) {
        EXPECT_EQ(thrown, ImageSetAsset::Error::cannotReadImage(3));
    }
}

}}
