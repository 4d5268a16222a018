#include "Platform/Graphics/ImageSource.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/GIFSourceFixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform::graphics;

TEST(ImageSource, LoadsTheCommonStillImageKinds)
{
    support::TemporaryDirectory folder;
    const char* extensions[] = {"png", "jpg", "bmp", "tiff", "webp", "gif"};
    // One command writes every kind: starting the tool is the slow part.
    std::vector<std::string> command = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=40x30"};
    for (const char* extension : extensions) {
        for (const char* argument : {"-frames:v", "1"})
            command.push_back(argument);
        command.push_back((std::filesystem::path(folder.path()) / (std::string("red.") + extension)).string());
    }
    ASSERT_TRUE(0 == support::run(command));
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        const auto path = std::filesystem::path(folder.path()) / (std::string("red.") + extension);
        auto image = ImageSource::loadImage(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 40);
        EXPECT_EQ(image->height(), 30);
        auto pixel = image->pixel(20, 15);
        EXPECT_GT(pixel.red, 200);
        EXPECT_LT(pixel.green, 40);
        EXPECT_LT(pixel.blue, 40);
        EXPECT_EQ(pixel.alpha, 255);
    }
}

TEST(ImageSource, TransparentPixelsArePremultiplied)
{
    support::TemporaryDirectory folder;
    const auto path = std::filesystem::path(folder.path()) / "half.png";
    ASSERT_TRUE(0 == support::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=white@0.5:size=8x8,format=rgba",
        "-frames:v", "1", path.string()}));
    auto image = ImageSource::loadImage(path);
    ASSERT_TRUE(image);
    auto pixel = image->pixel(1, 1);
    EXPECT_NEAR(pixel.alpha, 128, 1);
    EXPECT_EQ(pixel.red, pixel.alpha);
}

TEST(ImageSource, GivesNothingForMissingBrokenOrOversizedFiles)
{
    support::TemporaryDirectory folder;
    EXPECT_FALSE(ImageSource::loadImage(std::filesystem::path(folder.path()) / "missing.png"));
    const auto text = std::filesystem::path(folder.path()) / "text.png";
    gifFixture::writeFile(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_FALSE(ImageSource::loadImage(text));
    const auto empty = std::filesystem::path(folder.path()) / "empty.png";
    gifFixture::writeFile(empty, {});
    EXPECT_FALSE(ImageSource::loadImage(empty));
    const auto wide = std::filesystem::path(folder.path()) / "wide.png";
    ASSERT_TRUE(0 == support::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=16400x2", "-frames:v", "1",
        wide.string()}));
    EXPECT_FALSE(ImageSource::loadImage(wide));
}

TEST(ImageSource, ReadsOnlyFilesWithinTheSizeLimit)
{
    support::TemporaryDirectory folder;
    const auto path = std::filesystem::path(folder.path()) / "large.bin";
    {
        std::ofstream stream(path, std::ios::binary);
        stream.seekp(std::streamoff(ImageLimits::maximumFileSize));
        stream.put('\0');
    }
    EXPECT_FALSE(readImageFile(path));
    EXPECT_TRUE(ImageLimits::allows(16384, 8192));
    EXPECT_FALSE(ImageLimits::allows(16384, 8193));
    EXPECT_FALSE(ImageLimits::allows(16385, 1));
    EXPECT_FALSE(ImageLimits::allows(0, 1));
}
