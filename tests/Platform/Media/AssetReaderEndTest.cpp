#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include "Platform/Media/AssetFixture.hpp"

#include "Support/PeakMemory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

using namespace platform::media;

namespace {

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::size_t offsetOf(const std::vector<std::uint8_t>& bytes, const std::string& tag)
{
    auto found = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    return found == bytes.end() ? std::string::npos : std::size_t(found - bytes.begin());
}

std::size_t entriesIn(const char* folder)
{
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Ten frames of 64×48 H.264 with the index in front, and the same as ProRes.
std::filesystem::path smallH264()
{
    return assetFixture::movie("h264-64x48-10.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "10", "-c:v", "libx264",
        "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
}

std::filesystem::path smallProRes()
{
    return assetFixture::movie("prores-64x48-10.mov", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "10", "-c:v",
        "prores_aw", "-pix_fmt", "yuv422p10le", "-movflags", "+faststart"});
}

struct Outcome {
    bool opened = false;
    AssetReader::Status status = AssetReader::Status::unknown;
    std::size_t frames = 0;
    std::string error;
};

// Opens, starts and reads to the end the first video track of `path`.
Outcome readToTheEnd(const std::filesystem::path& path)
{
    Outcome outcome;
    auto asset = URLAsset::make(path);
    auto tracks = asset->tracksWithMediaType(MediaType::video);
    if (tracks.empty()) {
        outcome.error = asset->loadError();
        return outcome;
    }
    outcome.opened = true;
    auto reader = AssetReader::make(asset);
    auto output = AssetReaderTrackOutput::make(tracks.front(), std::nullopt);
    reader->addOutput(output);
    reader->startReading();
    while (output->copyNextSampleBuffer())
        ++outcome.frames;
    outcome.status = reader->status();
    if (auto error = reader->error()) {
        try {
            std::rethrow_exception(error);
        } catch (const AssetReaderError& thrown) {
            outcome.error = thrown.description();
        }
    }
    return outcome;
}

}

// Damaged copies of small movies, made here: each is refused at open (no track) or
// ends failed with an error; none is an empty success.
TEST(AssetReader, ADamagedMovieNeverEndsAsAnEmptySuccess)
{
    support::TemporaryDirectory folder;
    struct Damage {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    const std::vector<Damage> damages = {
        {"moov cut", [](std::vector<std::uint8_t>& bytes) { bytes.resize(offsetOf(bytes, "moov") + 40); }},
        {"mdat cut at 10 %", [](std::vector<std::uint8_t>& bytes) {
             const std::size_t mdat = offsetOf(bytes, "mdat") + 4;
             bytes.resize(mdat + (bytes.size() - mdat) / 10);
         }},
        {"no frame data at all", [](std::vector<std::uint8_t>& bytes) { bytes.resize(offsetOf(bytes, "mdat") + 4); }},
        {"sample description byte flipped", [](std::vector<std::uint8_t>& bytes) { bytes[offsetOf(bytes, "stsd") + 16] ^= 0xFF; }},
    };
    for (const auto& movie : {smallH264(), smallProRes()}) {
        ASSERT_FALSE(movie.empty());
        const auto intact = readToTheEnd(movie);
        EXPECT_EQ(intact.status, AssetReader::Status::completed) << intact.error;
        EXPECT_EQ(intact.frames, 10u);
        for (const auto& damage : damages) {
            SCOPED_TRACE(movie.filename().string() + ": " + damage.name);
            auto bytes = readBytes(movie);
            ASSERT_NE(offsetOf(bytes, "mdat"), std::string::npos);
            damage.apply(bytes);
            const auto path = std::filesystem::path(folder.path()) / (std::string(damage.name) + movie.extension().string());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // Not opened: no video track to make a reader of, which its user reports.
            const auto outcome = readToTheEnd(path);
            if (outcome.opened) {
                EXPECT_EQ(outcome.status, AssetReader::Status::failed) << outcome.frames << " frames";
                EXPECT_FALSE(outcome.error.empty());
            }
        }
    }
}

TEST(AssetReader, AMovieWithNoFrameToDecodeFailsWithAClearError)
{
    support::TemporaryDirectory folder;
    auto bytes = readBytes(smallH264());
    bytes.resize(offsetOf(bytes, "mdat") + 4);
    const auto path = std::filesystem::path(folder.path()) / "empty.mp4";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto outcome = readToTheEnd(path);
    ASSERT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.status, AssetReader::Status::failed);
    EXPECT_EQ(outcome.frames, 0u);
    EXPECT_EQ(outcome.error, "AssetReaderError.cannotDecode: No frames could be decoded.");
}

// The file, the decoder with its threads and the pool go when the read ends, while
// the reader and its output are still held.
TEST(AssetReader, EveryEndReleasesFilesAndThreads)
{
    const auto movie = assetFixture::proRes720p();
    ASSERT_FALSE(movie.empty());
    readToTheEnd(movie); // FFmpeg's one-time set-up is not counted.
    enum class End { completed, failed, cancelled };
    for (End end : {End::completed, End::failed, End::cancelled}) {
        SCOPED_TRACE(int(end));
        const auto path = end == End::failed ? assetFixture::truncatedProRes() : movie;
        const std::size_t descriptors = entriesIn("/proc/self/fd");
        const std::size_t threads = entriesIn("/proc/self/task");
        auto asset = URLAsset::make(path);
        auto reader = AssetReader::make(asset);
        auto output = AssetReaderTrackOutput::make(asset->tracksWithMediaType(MediaType::video).at(0), std::nullopt);
        reader->addOutput(output);
        ASSERT_TRUE(reader->startReading());
        ASSERT_TRUE(output->copyNextSampleBuffer());
        EXPECT_GT(entriesIn("/proc/self/fd"), descriptors);
        if (end == End::cancelled)
            reader->cancelReading();
        else
            while (output->copyNextSampleBuffer()) { }
        EXPECT_EQ(reader->status(), end == End::completed ? AssetReader::Status::completed
                : end == End::failed                     ? AssetReader::Status::failed
                                                         : AssetReader::Status::cancelled);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while ((entriesIn("/proc/self/fd") != descriptors || entriesIn("/proc/self/task") != threads) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
        EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    }
}

// A "%" in an imported name is a character: the file alone opens, never its siblings
// read as a numbered sequence.
TEST(Asset, APercentInAFileNameNeverOpensSiblingFiles)
{
    support::TemporaryDirectory folder;
    const std::filesystem::path base(folder.path());
    auto make = [&](const std::string& name, const std::string& colour, int frames) {
        const auto made = assetFixture::movie("sibling-" + colour + "-" + std::to_string(frames) + std::filesystem::path(name).extension().string(),
            {"-f", "lavfi", "-i", "color=c=" + colour + ":size=32x16:rate=10", "-frames:v", std::to_string(frames)});
        ASSERT_FALSE(made.empty());
        std::filesystem::copy_file(made, base / name);
    };
    make("clip%03d.mov", "red", 3);
    make("clip001.mov", "blue", 7);
    make("still%03d.png", "red", 1);
    make("still001.png", "blue", 1);
    make("still002.png", "blue", 1);
    for (const auto& [name, frames] : {std::pair {"clip%03d.mov", 3u}, std::pair {"still%03d.png", 1u}}) {
        SCOPED_TRACE(name);
        auto asset = URLAsset::make(base / name);
        ASSERT_EQ(asset->loadError(), "");
        auto reader = AssetReader::make(asset);
        auto output = AssetReaderTrackOutput::make(asset->tracksWithMediaType(MediaType::video).at(0), std::nullopt);
        reader->addOutput(output);
        ASSERT_TRUE(reader->startReading());
        std::size_t count = 0;
        while (auto sample = output->copyNextSampleBuffer()) {
            // 32ARGB: red is the second byte.
            EXPECT_GT(static_cast<const std::uint8_t*>(sample->imageBuffer()->baseAddress())[1], 200);
            ++count;
        }
        EXPECT_EQ(count, frames);
    }
}

// A stream header can claim any size; nothing of that size is allocated for it.
TEST(AssetReader, AHugeStreamHeaderIsRefusedBeforeAnythingIsAllocated)
{
    const auto path = assetFixture::hugeHeaderMovie();
    ASSERT_FALSE(path.empty());

    support::resetPeakResident();
    const std::int64_t before = support::peakResidentKiB();
    auto asset = URLAsset::make(path);
    ASSERT_EQ(asset->loadError(), "");
    auto track = asset->tracksWithMediaType(MediaType::video).at(0);
    EXPECT_EQ(track->naturalSize(), (AssetSize {20000, 20000}));
    auto reader = AssetReader::make(asset);
    reader->addOutput(AssetReaderTrackOutput::make(track, std::nullopt));
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::failed);
    EXPECT_LT(support::peakResidentKiB() - before, 64 * 1024);
}
