#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include "Platform/Media/AssetFixture.hpp"

#include "Support/PeakMemory.hpp"

#include <gtest/gtest.h>

using namespace platform::media;

namespace {

std::shared_ptr<AssetTrack> videoTrack(const std::filesystem::path& path)
{
    auto asset = URLAsset::make(path);
    EXPECT_EQ(asset->loadError(), "");
    auto tracks = asset->tracksWithMediaType(MediaType::video);
    return tracks.empty() ? nullptr : tracks.front();
}

}

// The exact-time reads of the movie sources open files from outside as the asset
// reader does: sizes past the caps are refused before anything of that size exists.
TEST(FrameDecoder, AHugeStreamHeaderIsRefusedAtOpen)
{
    const auto path = assetFixture::hugeHeaderMovie();
    ASSERT_FALSE(path.empty());
    auto track = videoTrack(path);
    ASSERT_TRUE(track);
    support::resetPeakResident();
    const std::int64_t before = support::peakResidentKiB();
    try {
        FrameDecoder::open(*track);
        ADD_FAILURE() << "opened";
    } catch (const AssetReaderError& error) {
        EXPECT_EQ(error.kind(), AssetReaderError::Kind::unsupported);
        EXPECT_EQ(error.reason(), "The picture size is not supported.");
    }
    EXPECT_LT(support::peakResidentKiB() - before, 64 * 1024);
}

// A "%" in an image's name is a character for exact-time reads too: the picture is
// the file's own, never its siblings read as a numbered sequence.
TEST(FrameDecoder, APercentInAFileNameReadsOnlyThatFile)
{
    support::TemporaryDirectory folder;
    const std::filesystem::path base(folder.path());
    auto still = [](const std::string& colour) {
        return assetFixture::movie("sibling-" + colour + "-1.png", {"-f", "lavfi", "-i", "color=c=" + colour + ":size=32x16:rate=10", "-frames:v", "1"});
    };
    ASSERT_FALSE(still("red").empty());
    ASSERT_FALSE(still("blue").empty());
    std::filesystem::copy_file(still("red"), base / "still%03d.png");
    std::filesystem::copy_file(still("blue"), base / "still001.png");
    std::filesystem::copy_file(still("blue"), base / "still002.png");
    auto track = videoTrack(base / "still%03d.png");
    ASSERT_TRUE(track);
    auto decoder = FrameDecoder::open(*track);
    auto frame = decoder->frame(MediaTime::zero());
    ASSERT_TRUE(frame);
    // 32ARGB: red is the second byte, blue the fourth.
    const auto* pixel = static_cast<const std::uint8_t*>(frame->buffer->baseAddress());
    EXPECT_GT(pixel[1], 200);
    EXPECT_LT(pixel[3], 50);
}
