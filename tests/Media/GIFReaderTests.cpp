#include "Media/ErrorText.hpp"
#include "Media/Reader/GIFReader.hpp"

#include "Fakes.hpp"
#include "Platform/Graphics/GIFSourceFixture.hpp"
#include "Platform/Graphics/Image.hpp"

#include "Support/PeakMemory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace media;
using platform::graphics::Pixel;
using platform::media::MediaTime;

double seconds(const SampleBufferPtr& sample)
{
    return sample->presentationTimeStamp().seconds();
}

Pixel pixelAt(const SampleBufferPtr& sample, int x, int y)
{
    return platform::graphics::readPixel(*sample->imageBuffer(), x, y);
}

class GIFReaderTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        auto path = std::filesystem::path(folder.path()) / name;
        gifFixture::writeFile(path, bytes);
        return path;
    }

    support::TemporaryDirectory folder;
    mediatest::LoggerScope logs;
};

TEST_F(GIFReaderTest, DisplayTimesFollowTheDelaysToTheCentisecond)
{
    auto asset = GIFAsset::make(write("delays.gif", gifFixture::makeGIF({{0, 0}, {1, 1}, {2, 5}, {3, std::nullopt}, {0, 10}})));
    const std::vector<double> durations = {0.1, 0.01, 0.05, 0.02, 0.1};
    ASSERT_EQ(asset->imageCount(), durations.size());
    for (std::size_t i = 0; i < durations.size(); ++i)
        EXPECT_DOUBLE_EQ(asset->duration(i), durations[i]) << i;
    EXPECT_NEAR(asset->duration(), 0.28, 1e-9);

    auto reader = GIFReader::make(asset);
    const double starts[] = {0, 0.1, 0.11, 0.16, 0.18};
    for (double start : starts) {
        auto sample = reader->read();
        ASSERT_TRUE(sample);
        EXPECT_EQ(std::lround(seconds(sample) * 100), std::lround(start * 100));
        EXPECT_EQ(sample->presentationTimeStamp().timescale, 1000000000);
    }
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::finished);
}

TEST_F(GIFReaderTest, ReadsEachFrameOnceWithTimesProgressAndDescription)
{
    auto reader = GIFReader::make(GIFAsset::make(write("three.gif", gifFixture::makeGIF({{0, 10}, {1, 20}, {2, 30}}))));
    EXPECT_EQ(reader->typeName(), "GIFReader");
    EXPECT_EQ(reader->source()->info()->duration(), MediaTime::make(360, 600));
    EXPECT_EQ(reader->description(), "GIFReader(size: <w:4 h:2>, fps: nil, length: 0.6s)");
    EXPECT_EQ(reader->state(), Reader::State::ready);

    const double times[] = {0, 0.1, 0.3};
    const double progress[] = {0, 0.167, 0.5};
    const Pixel colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto sample = reader->read();
        ASSERT_TRUE(sample);
        EXPECT_EQ(reader->state(), Reader::State::reading);
        EXPECT_NEAR(seconds(sample), times[i], 1e-9);
        EXPECT_DOUBLE_EQ(reader->progress(), progress[i]);
        auto buffer = sample->imageBuffer();
        EXPECT_EQ(buffer->pixelFormat(), platform::media::kCVPixelFormatType_32ARGB);
        EXPECT_EQ(buffer->width(), 4);
        EXPECT_EQ(buffer->height(), 2);
        EXPECT_TRUE(buffer->attachment(platform::media::kCVImageBufferCGColorSpaceKey));
        EXPECT_EQ(pixelAt(sample, 0, 0), colours[i]);
        EXPECT_EQ(pixelAt(sample, 3, 1), colours[i]);
        // The bytes in memory are A, R, G, B.
        EXPECT_EQ(static_cast<const std::uint8_t*>(buffer->baseAddress())[0], 255);
    }
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::finished);
    EXPECT_DOUBLE_EQ(reader->progress(), 0.5);
    EXPECT_FALSE(reader->read());
}

TEST_F(GIFReaderTest, ReadersSharingAnAssetKeepTheirOwnCounters)
{
    auto asset = GIFAsset::make(write("shared.gif", gifFixture::makeGIF({{0, 10}, {1, 10}})));
    auto first = GIFReader::make(asset);
    auto second = GIFReader::make(asset);
    ASSERT_TRUE(first->read());
    ASSERT_TRUE(first->read());
    auto sample = second->read();
    ASSERT_TRUE(sample);
    EXPECT_EQ(seconds(sample), 0);
    EXPECT_EQ(pixelAt(sample, 0, 0), (Pixel {255, 0, 0, 255}));
}

TEST_F(GIFReaderTest, OpeningFailuresGiveTheirErrors)
{
    auto openError = [&](const std::filesystem::path& path) -> std::optional<GIFAsset::Error> {
        try {
            GIFAsset::make(path);
        } catch (const GIFAsset::Error& error) {
            return error;
        }
        return std::nullopt;
    };
    auto screen = gifFixture::makeGIF({{0, 10}});
    screen[6] = screen[7] = 0;
    EXPECT_EQ(openError(write("zero.gif", screen)), GIFAsset::Error::cannotReadProperties());
    auto huge = gifFixture::makeGIF({{0, 10}});
    huge[6] = 0x01;
    huge[7] = 0x41; // 16641 px wide
    EXPECT_EQ(openError(write("huge.gif", huge)), GIFAsset::Error::cannotReadProperties());
    EXPECT_EQ(openError(write("png.gif", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'})),
        GIFAsset::Error::cannotCreateSource());
    EXPECT_EQ(openError(write("short.gif", {'G', 'I', 'F'})), GIFAsset::Error::cannotCreateSource());
    EXPECT_THROW(GIFAsset::make(std::filesystem::path(folder.path()) / "missing.gif"), std::filesystem::filesystem_error);
    EXPECT_EQ(GIFAsset::Error::cannotReadImage(3).description(), "cannotReadImage(index: 3)");
}

TEST_F(GIFReaderTest, AGIFWithoutFramesFinishesOnTheFirstRead)
{
    auto reader = GIFReader::make(GIFAsset::make(write("empty.gif", gifFixture::makeGIF({}))));
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::finished);
}

TEST_F(GIFReaderTest, CancelBetweenReadsStopsTheReads)
{
    auto reader = GIFReader::make(GIFAsset::make(write("cancel.gif", gifFixture::makeGIF({{0, 10}, {1, 10}}))));
    ASSERT_TRUE(reader->read());
    reader->cancel();
    EXPECT_EQ(reader->state(), Reader::State::cancelled);
    EXPECT_FALSE(reader->read());
}

TEST_F(GIFReaderTest, AnUndecodableFrameFailsTheReaderWithItsIndex)
{
    auto bytes = gifFixture::makeGIF({{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}});
    // Header, screen and table (25 bytes), frame 0, frame 1's descriptor (10 bytes):
    // then its LZW code size, which no decoder accepts as 0.
    const std::size_t frameSize = (bytes.size() - 25 - 1) / 3;
    ASSERT_EQ(bytes[25 + frameSize], 0x2C);
    ASSERT_EQ(bytes[25 + frameSize + 10], 2);
    bytes[25 + frameSize + 10] = 0;
    auto reader = GIFReader::make(GIFAsset::make(write("broken.gif", bytes)));
    ASSERT_TRUE(reader->read());
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::failed);
    auto error = errorAs<GIFAsset::Error>(reader->error());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GIFAsset::Error::cannotReadImage(1));
    EXPECT_FALSE(reader->read());
    EXPECT_FALSE(logs.logger->texts("error").empty());
}

TEST_F(GIFReaderTest, TruncatedGIFsReadWhatIsThereOrFailNeverCrash)
{
    const auto whole = gifFixture::makeGIF({{0, 10}, {1, 10}, {2, 10}});
    for (std::size_t length = 0; length < whole.size(); length += 3) {
        SCOPED_TRACE(length);
        std::shared_ptr<GIFAsset> asset;
        try {
            asset = GIFAsset::make(write("cut.gif", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length))));
        } catch (const GIFAsset::Error& error) {
            // No GIF header yet, or cut inside the first image.
            EXPECT_TRUE(error.kind() == GIFAsset::Error::Kind::cannotCreateSource || error == GIFAsset::Error::cannotReadImage(0))
                << error.description();
            continue;
        }
        auto reader = GIFReader::make(asset);
        while (reader->read()) { }
        EXPECT_TRUE(Reader::isTerminated(reader->state()));
    }
}

TEST_F(GIFReaderTest, ReadsAGIFWrittenByTheFFmpegCommandLine)
{
    const auto path = std::filesystem::path(folder.path()) / "cli.gif";
    ASSERT_TRUE(0 == support::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-frames:v", "20",
        path.string()}));
    auto reader = GIFReader::make(GIFAsset::make(path));
    int count = 0;
    while (auto sample = reader->read()) {
        EXPECT_EQ(sample->imageBuffer()->width(), 96);
        EXPECT_EQ(sample->imageBuffer()->height(), 64);
        // Nanoseconds are truncated toward zero.
        EXPECT_NEAR(seconds(sample), count * 0.1, 2e-9);
        ++count;
    }
    EXPECT_EQ(count, 20);
    EXPECT_EQ(reader->state(), Reader::State::finished);
    EXPECT_DOUBLE_EQ(reader->progress(), 0.95);
}

// Reads until the reader gives nothing; the number of samples it gave.
std::size_t readAll(const std::shared_ptr<GIFReader>& reader)
{
    std::size_t count = 0;
    while (reader->read())
        ++count;
    return count;
}

// A file cut inside an image is damaged: the complete frames before the cut are
// delivered, then the read fails on the cut one; it never passes for a shorter GIF.
TEST_F(GIFReaderTest, AGIFCutInsideAnImageFailsOnThatImage)
{
    std::vector<gifFixture::Frame> frames;
    for (int index = 0; index < 10; ++index)
        frames.push_back({index % 4, 10});
    const auto whole = gifFixture::makeGIF(frames, 8, 8);
    // Header, screen and table: 25 bytes; ten frames of equal length; the trailer.
    const std::size_t frameLength = (whole.size() - 26) / 10;
    const std::size_t length = whole.size() * 6 / 10;
    const std::size_t complete = (length - 25) / frameLength;
    ASSERT_GT(length - 25 - complete * frameLength, 8u) << "the cut falls inside an image";
    auto asset = GIFAsset::make(write("cut.gif", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length))));
    auto reader = GIFReader::make(asset);
    EXPECT_EQ(readAll(reader), complete);
    EXPECT_EQ(reader->state(), Reader::State::failed);
    const auto* error = errorAs<GIFAsset::Error>(reader->error());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GIFAsset::Error::cannotReadImage(complete));
}

TEST_F(GIFReaderTest, AGIFCutInsideItsFirstImageFailsToOpen)
{
    const auto whole = gifFixture::makeGIF({{0, 10}, {1, 10}}, 8, 8);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 25 + 8 + 14);
    try {
        GIFAsset::make(write("first.gif", cut));
        ADD_FAILURE() << "opened";
    } catch (const GIFAsset::Error& error) {
        EXPECT_EQ(error, GIFAsset::Error::cannotReadImage(0));
    }
}

// Common in the wild: the data ends after a complete image, with no trailer.
TEST_F(GIFReaderTest, AGIFWithoutItsTrailerReadsEveryFrame)
{
    auto bytes = gifFixture::makeGIF({{0, 10}, {1, 10}, {2, 10}});
    ASSERT_EQ(bytes.back(), 0x3B);
    bytes.pop_back();
    auto reader = GIFReader::make(GIFAsset::make(write("no-trailer.gif", bytes)));
    EXPECT_EQ(readAll(reader), 3u);
    EXPECT_EQ(reader->state(), Reader::State::finished);
}

// Eight 1×1 images on a 16384×8192 screen: a few hundred bytes that would decode to
// gigabytes. Refused at open, at once and without allocating for the screen.
TEST_F(GIFReaderTest, AHugeCanvasIsRefusedAtOpen)
{
    const auto bytes = gifFixture::makeGIF(std::vector<gifFixture::Frame>(8, {0, 10}), 1, 1, 16384, 8192);
    EXPECT_LT(bytes.size(), 300u);
    const auto path = write("canvas.gif", bytes);
    support::resetPeakResident();
    const std::int64_t before = support::peakResidentKiB();
    try {
        GIFAsset::make(path);
        ADD_FAILURE() << "opened";
    } catch (const GIFAsset::Error& error) {
        EXPECT_EQ(error, GIFAsset::Error::cannotReadProperties());
    }
    // Refused before any canvas (512 MiB) was made, let alone drawn.
    EXPECT_LT(support::peakResidentKiB() - before, 64 * 1024);
}

// Under the canvas cap, frames × canvas × 4 bytes still bounds one read: frames past
// the budget fail before anything of them is decoded.
TEST_F(GIFReaderTest, FramesPastTheDecodedBytesBudgetFailBeforeDecoding)
{
    // 4096×4096 is 64 MiB a frame: sixteen fit in the budget.
    const auto bytes = gifFixture::makeGIF(std::vector<gifFixture::Frame>(20, {0, 10}), 1, 1, 4096, 4096);
    auto asset = GIFAsset::make(write("budget.gif", bytes));
    EXPECT_EQ(asset->imageCount(), 20u);
    support::resetPeakResident();
    const std::int64_t before = support::peakResidentKiB();
    for (std::size_t index : {16u, 19u}) {
        try {
            asset->image(index);
            ADD_FAILURE() << index;
        } catch (const GIFAsset::Error& error) {
            EXPECT_EQ(error, GIFAsset::Error::cannotReadImage(index));
        }
    }
    // Not one frame of the way there was drawn: a single canvas is 64 MiB.
    EXPECT_LT(support::peakResidentKiB() - before, 32 * 1024);
}

}}
