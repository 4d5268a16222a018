#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include "Platform/Media/AssetFixture.hpp"

#include "Support/PeakMemory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;

std::shared_ptr<AssetTrack> videoTrack(const std::filesystem::path& path)
{
    auto asset = URLAsset::make(path);
    EXPECT_EQ(asset->loadError(), "");
    auto tracks = asset->tracksWithMediaType(MediaType::video);
    return tracks.empty() ? nullptr : tracks.front();
}

// The 32-bit formats and where each puts its bytes.
const struct ByteOrder {
    FourCharCode format;
    int alpha, red, green, blue;
} byteOrders[] = {
    {kCVPixelFormatType_32ARGB, 0, 1, 2, 3},
    {kCVPixelFormatType_32ABGR, 0, 3, 2, 1},
    {kCVPixelFormatType_32BGRA, 3, 2, 1, 0},
    {kCVPixelFormatType_32RGBA, 3, 0, 1, 2},
};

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

// libswscale converts 24-bit RGB into alpha-first formats one byte to the right,
// so its last write lands past the last row: a picture whose rows fill the buffer
// exactly (640 × 4 bytes needs no padding) needs slack after it. Checked builds
// fault or report it without; every format keeps its colours and opaque alpha.
TEST(FrameDecoder, TwentyFourBitPicturesConvertIntoBuffersWithoutPadding)
{
    const auto path = assetFixture::movie("rgb24-640x480.mov", {"-f", "lavfi", "-i", "color=c=0x336699:size=640x480:rate=10", "-frames:v", "2", "-c:v", "png", "-pix_fmt", "rgb24"});
    ASSERT_FALSE(path.empty());
    auto track = videoTrack(path);
    ASSERT_TRUE(track);
    for (const auto& format : byteOrders) {
        SCOPED_TRACE(fourCharCodeDescription(format.format));
        auto decoder = FrameDecoder::open(*track, format.format);
        for (auto time : {MediaTime::zero(), MediaTime::make(1, 10)}) {
            auto frame = decoder->frame(time);
            ASSERT_TRUE(frame);
            const auto& buffer = *frame->buffer;
            ASSERT_EQ(buffer.bytesPerRow(), std::size_t(buffer.width()) * 4);
            const auto* base = static_cast<const std::uint8_t*>(buffer.baseAddress());
            for (std::size_t offset : {std::size_t(0), buffer.dataSize() - 4}) {
                const auto* pixel = base + offset;
                EXPECT_EQ(pixel[format.alpha], 0xFF);
                EXPECT_NEAR(pixel[format.red], 0x33, 2);
                EXPECT_NEAR(pixel[format.green], 0x66, 2);
                EXPECT_NEAR(pixel[format.blue], 0x99, 2);
            }
            // The byte the conversion may spill into belongs to the buffer (an
            // AddressSanitizer build reports the read otherwise).
            [[maybe_unused]] volatile std::uint8_t spilled = base[buffer.dataSize()];
        }
    }
}

// Reading a movie whose codec never reorders at exact times: each frame is decoded once, none ahead
// of the one asked for (its own duration says where it ends), without seeking on.
TEST(FrameDecoder, ExactTimesOfAMovieInStoredOrderDecodeNothingAhead)
{
    const auto path = assetFixture::movie("levels-png-10fps.mov", {"-f", "lavfi", "-i",
        "color=black:size=32x16:rate=10:duration=1,format=gbrp,geq=r='20*N':g='0':b='0'", "-c:v", "png"});
    ASSERT_FALSE(path.empty());
    auto decoder = FrameDecoder::open(path, 0, kCVPixelFormatType_32ARGB);
    auto red = [](const FrameDecoder::Frame& frame) { return static_cast<const std::uint8_t*>(frame.buffer->baseAddress())[1]; };
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        for (auto time : {MediaTime::make(k, 10), MediaTime::make(2 * k + 1, 20)}) {
            auto frame = decoder->frame(time);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->time, MediaTime::make(k, 10));
            EXPECT_EQ(frame->duration, MediaTime::make(1, 10));
            EXPECT_NEAR(red(*frame), 20 * k, 2);
            EXPECT_EQ(decoder->decodedFrameCount(), k + 1);
        }
    }
    EXPECT_EQ(decoder->seekCount(), 1);
    // Past the last frame's end there is nothing; earlier times still read back.
    EXPECT_FALSE(decoder->frame(MediaTime::make(1, 1)));
    auto first = decoder->frame(MediaTime::make(1, 100));
    ASSERT_TRUE(first);
    EXPECT_NEAR(red(*first), 0, 2);
}

// The decoder's own conversion of the frames decoders commonly give (10-bit
// ProRes 422 and 4444, 8-bit 4:4:4 and 4:2:2) beside the CLI converting the
// same movie with the matrix and range the decoder takes: the HD matrix for
// untagged pictures of 720 rows or more, the SD one below, the tagged ones
// otherwise. Every byte order lands on the CLI's colours within the CLI's own
// error, alpha opaque, odd widths included.
TEST(FrameDecoder, ConvertedPicturesMatchTheCLIsForEachMatrixAndRange)
{
    const struct {
        const char* name;
        std::vector<std::string> encoding;
        const char* matrix;
        const char* range;
    } cases[] = {
        {"prores-422-720p.mov", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=10", "-frames:v", "1", "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le"}, "bt709", "tv"},
        {"prores-4444-bt601.mov", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10", "-frames:v", "1", "-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuv444p10le", "-colorspace", "bt470bg"}, "bt601", "tv"},
        {"h264-444-odd.mov", {"-f", "lavfi", "-i", "testsrc2=size=321x241:rate=10", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0"}, "bt601", "tv"},
        {"h264-422-full-bt2020.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv422p", "-qp", "0", "-color_range", "pc", "-colorspace", "bt2020nc"}, "bt2020", "full"},
    };
    for (const auto& movie : cases) {
        SCOPED_TRACE(movie.name);
        const auto path = assetFixture::movie(movie.name, movie.encoding);
        ASSERT_FALSE(path.empty());
        support::TemporaryDirectory folder;
        const auto raw = (std::filesystem::path(folder.path()) / "frame.argb").string();
        ASSERT_TRUE(support::ffmpeg({"-i", path.string(), "-frames:v", "1", "-vf",
            std::string("scale=in_color_matrix=") + movie.matrix + ":in_range=" + movie.range + ":flags=bicubic+accurate_rnd", "-f", "rawvideo",
            "-pix_fmt", "argb", raw}));
        std::ifstream file(raw, std::ios::binary);
        const std::string expected(std::istreambuf_iterator<char>(file), {});
        for (const auto& order : byteOrders) {
            SCOPED_TRACE(fourCharCodeDescription(order.format));
            auto decoder = FrameDecoder::open(path, 0, order.format);
            auto frame = decoder->next();
            ASSERT_TRUE(frame);
            const auto& buffer = *frame->buffer;
            const int width = int(buffer.width()), height = int(buffer.height());
            ASSERT_EQ(expected.size(), std::size_t(width) * std::size_t(height) * 4);
            int worst = 0;
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x) {
                    const auto* pixel = static_cast<const std::uint8_t*>(buffer.baseAddress()) + std::size_t(row) * buffer.bytesPerRow() + std::size_t(x) * 4;
                    const auto* theirs = reinterpret_cast<const std::uint8_t*>(expected.data()) + (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 4;
                    ASSERT_EQ(pixel[order.alpha], 0xff);
                    for (auto [ours, cli] : {std::pair {order.red, 1}, std::pair {order.green, 2}, std::pair {order.blue, 3}})
                        worst = std::max(worst, std::abs(int(pixel[ours]) - int(theirs[cli])));
                }
            EXPECT_LE(worst, 4);
        }
    }
}

// Raw yuv422p10le planes of `width`×`height` as 8-bit 4:2:0 ones: each sample
// rounded to 8 bits, each chroma sample the mean of its two rows (an odd last
// row paired with itself), clipped to 255.
static std::string narrowed422P10(const std::string& raw, int width, int height)
{
    const int chromaWidth = (width + 1) / 2;
    const auto sample = [&](std::size_t planeOffset, int rowWidth, int x, int row) {
        const std::size_t at = planeOffset + (std::size_t(row) * std::size_t(rowWidth) + std::size_t(x)) * 2;
        return int(std::uint8_t(raw[at])) | int(std::uint8_t(raw[at + 1])) << 8;
    };
    std::string result;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            result.push_back(char(std::min(255, (sample(0, width, x, row) + 2) / 4)));
    for (int plane = 1; plane < 3; ++plane) {
        const std::size_t planeOffset = std::size_t(width) * std::size_t(height) * 2
            + std::size_t(plane - 1) * std::size_t(chromaWidth) * std::size_t(height) * 2;
        for (int row = 0; row < (height + 1) / 2; ++row)
            for (int x = 0; x < chromaWidth; ++x) {
                const int below = std::min(2 * row + 1, height - 1);
                const int mean = (sample(planeOffset, chromaWidth, x, 2 * row) + sample(planeOffset, chromaWidth, x, below) + 4) / 8;
                result.push_back(char(std::min(255, mean)));
            }
    }
    return result;
}

TEST(FrameDecoder, DecodedPicturesAreHandedOnInTheirPlanesOnlyWhenAWrittenMovieMeansTheSame)
{
    const struct {
        const char* name;
        std::vector<std::string> encoding;
        FourCharCode format;
        // The CLI's raw output to compare with; none: opening is refused.
        const char* rawFormat;
        int bytesPerSample;
        int chromaShiftY;
        // The CLI's 10-bit 4:2:2 picture, narrowed here as the decoder narrows it
        // (each sample rounded to 8 bits, each chroma sample the mean of its two rows).
        bool narrowedFrom422P10 = false;
    } cases[] = {
        {"h264-420-bt709.mp4", {"-f", "lavfi", "-i", "testsrc2=size=322x242:rate=10", "-frames:v", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709"},
            kCVPixelFormatType_420YpCbCr8Planar, "yuv420p", 1, 1},
        {"prores-422-720p.mov", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=10", "-frames:v", "1", "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le"},
            kCVPixelFormatType_422YpCbCr10Planar, "yuv422p10le", 2, 0},
        // Another subsampling and depth: converted into the asked one.
        {"prores-422-720p.mov", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=10", "-frames:v", "1", "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le"},
            kCVPixelFormatType_420YpCbCr8Planar, "yuv422p10le", 1, 1, true},
        // SD without a matrix (BT.601), full range: their colours would change.
        {"h264-420-sd.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
            kCVPixelFormatType_420YpCbCr8Planar, nullptr, 1, 1},
        {"h264-420-full-bt709.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_range", "pc", "-colorspace", "bt709"},
            kCVPixelFormatType_420YpCbCr8Planar, nullptr, 1, 1},
    };
    for (const auto& movie : cases) {
        SCOPED_TRACE(std::string(movie.name) + " as " + fourCharCodeDescription(movie.format));
        const auto path = assetFixture::movie(movie.name, movie.encoding);
        ASSERT_FALSE(path.empty());
        if (!movie.rawFormat) {
            try {
                FrameDecoder::open(path, 0, movie.format)->next();
                ADD_FAILURE() << "handed on";
            } catch (const AssetReaderError& error) {
                EXPECT_EQ(error.kind(), AssetReaderError::Kind::unsupported);
            }
            continue;
        }
        support::TemporaryDirectory folder;
        const auto raw = (std::filesystem::path(folder.path()) / "frame.yuv").string();
        ASSERT_TRUE(support::ffmpeg({"-i", path.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", movie.rawFormat, raw}));
        std::ifstream file(raw, std::ios::binary);
        std::string expected(std::istreambuf_iterator<char>(file), {});
        auto decoder = FrameDecoder::open(path, 0, movie.format);
        auto frame = decoder->next();
        ASSERT_TRUE(frame);
        const PixelBuffer& buffer = *frame->buffer;
        EXPECT_EQ(buffer.pixelFormat(), movie.format);
        ASSERT_EQ(buffer.planeCount(), 3u);
        if (movie.narrowedFrom422P10)
            expected = narrowed422P10(expected, buffer.width(), buffer.height());
        std::size_t offset = 0;
        for (std::size_t plane = 0; plane < 3; ++plane) {
            SCOPED_TRACE(plane);
            const int width = plane == 0 ? buffer.width() : (buffer.width() + 1) / 2;
            const int height = plane == 0 ? buffer.height() : (buffer.height() + (1 << movie.chromaShiftY) - 1) >> movie.chromaShiftY;
            const std::size_t rowBytes = std::size_t(width) * std::size_t(movie.bytesPerSample);
            int differentRows = 0;
            for (int row = 0; row < height; ++row) {
                ASSERT_LE(offset + rowBytes, expected.size());
                const auto* ours = static_cast<const char*>(buffer.baseAddressOfPlane(plane)) + std::size_t(row) * buffer.bytesPerRowOfPlane(plane);
                differentRows += std::string_view(ours, rowBytes) != std::string_view(expected.data() + offset, rowBytes);
                offset += rowBytes;
            }
            EXPECT_EQ(differentRows, 0);
        }
        EXPECT_EQ(offset, expected.size());
        // The buffer holds the picture on its own: the decoder goes on without touching it.
        const std::string first(static_cast<const char*>(buffer.baseAddressOfPlane(0)), buffer.bytesPerRowOfPlane(0));
        decoder->next();
        EXPECT_EQ(std::string_view(static_cast<const char*>(buffer.baseAddressOfPlane(0)), buffer.bytesPerRowOfPlane(0)), first);
    }
}

}}
