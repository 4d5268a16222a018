#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include "Platform/Media/AssetFixture.hpp"

#include "Support/PeakMemory.hpp"
#include "Support/Process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;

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

// The byte offsets and sizes of a movie's video packets, in file order, as ffprobe reads them.
std::vector<std::pair<std::size_t, std::size_t>> videoPackets(const std::filesystem::path& movie)
{
    auto column = [&](const char* entry) {
        std::vector<std::size_t> values;
        std::istringstream lines(support::ffprobe({"-select_streams", "v:0", "-show_entries", entry, "-of", "csv=p=0", movie.string()}));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                values.push_back(std::stoul(line));
        return values;
    };
    const auto positions = column("packet=pos"), sizes = column("packet=size");
    std::vector<std::pair<std::size_t, std::size_t>> packets;
    for (std::size_t index = 0; index < std::min(positions.size(), sizes.size()); ++index)
        packets.emplace_back(positions[index], sizes[index]);
    return packets;
}

// A movie cut short decodes cleanly up to the cut; its index still lists the frames
// after it, so the read fails as damaged instead of completing with fewer frames.
TEST(AssetReader, AMovieCutShortOfItsIndexFailsAsDamaged)
{
    support::TemporaryDirectory folder;
    const auto source = std::string("testsrc=size=64x48:rate=30");
    const std::vector<std::filesystem::path> movies {
        assetFixture::movie("h264-64x48-60.mp4", {"-f", "lavfi", "-i", source, "-frames:v", "60", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            "-movflags", "+faststart"}),
        assetFixture::movie("prores-64x48-60.mov", {"-f", "lavfi", "-i", source, "-frames:v", "60", "-c:v", "prores_aw", "-pix_fmt",
            "yuv422p10le", "-movflags", "+faststart"}),
    };
    for (const auto& movie : movies) {
        ASSERT_FALSE(movie.empty());
        const auto packets = videoPackets(movie);
        ASSERT_EQ(packets.size(), 60u);
        const auto whole = readBytes(movie);
        const std::vector<std::pair<std::string, std::size_t>> cuts {
            {"right before packet 30", packets[30].first},
            {"inside packet 30", packets[30].first + packets[30].second / 2},
            {"at 75 %", whole.size() * 3 / 4},
        };
        for (const auto& [name, length] : cuts) {
            SCOPED_TRACE(movie.filename().string() + " cut " + name);
            const auto path = std::filesystem::path(folder.path()) / ("cut " + name + movie.extension().string());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), std::streamsize(length));
            const auto outcome = readToTheEnd(path);
            ASSERT_TRUE(outcome.opened) << outcome.error;
            EXPECT_EQ(outcome.status, AssetReader::Status::failed) << outcome.frames << " frames";
            EXPECT_EQ(outcome.error.rfind("AssetReaderError.damaged: ", 0), 0u) << outcome.error;
            EXPECT_LT(outcome.frames, 60u);
        }
    }
}

// A fragmented recording stopped by a crash holds whole fragments only (each is
// written at once when it closes): its index lists what was written, and it reads
// to the end of its last fragment.
TEST(AssetReader, AFragmentedRecordingCutBetweenFragmentsCompletes)
{
    support::TemporaryDirectory folder;
    // Four fragments of one second each at 10 fps.
    const auto movie = assetFixture::movie("fragmented-64x48-40.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "40",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-movflags", "frag_keyframe+empty_moov"});
    ASSERT_FALSE(movie.empty());
    EXPECT_EQ(readToTheEnd(movie).frames, 40u);
    // Stopped at 2.4 s: the third fragment is still in memory, two are on disk.
    const auto bytes = readBytes(movie);
    const std::string tag = "moof";
    std::vector<std::size_t> fragments;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), tag.begin(), tag.end())) != bytes.end(); ++at)
        fragments.push_back(std::size_t(at - bytes.begin()) - 4);
    ASSERT_EQ(fragments.size(), 4u);
    const auto path = std::filesystem::path(folder.path()) / "crashed.mp4";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(fragments[2]));
    const auto outcome = readToTheEnd(path);
    EXPECT_EQ(outcome.status, AssetReader::Status::completed) << outcome.error;
    EXPECT_EQ(outcome.frames, 20u);
}

// A fragmented recording killed while it wrote a fragment holds that fragment's
// sample list and part of its frames: it reads to its last whole frame and ends there,
// and its asset lasts as long. A frame whose bytes all lie inside the file but cannot
// be decoded is damage still, cut or not.
TEST(AssetReader, AFragmentedRecordingCutInsideAFragmentEndsWithItsLastWholeFrame)
{
    support::TemporaryDirectory folder;
    // As the recorder writes: ProRes 422 at 15 fps in fragments of 0.1 s, the first
    // frames in the movie header's own sample list.
    const auto movie = assetFixture::movie("fragmented-prores-160x120-30.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15",
        "-frames:v", "30", "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le", "-frag_duration", "100000", "-movflags",
        "+negative_cts_offsets"});
    ASSERT_FALSE(movie.empty());
    const auto packets = videoPackets(movie);
    ASSERT_EQ(packets.size(), 30u);
    const auto whole = readBytes(movie);

    struct Case {
        std::string name;
        std::size_t length;
        // A packet whose ProRes frame header is overwritten, inside the file.
        std::optional<std::size_t> spoiled;
        // Frames read to a completed end; none: the read fails as undecodable.
        std::optional<std::size_t> frames;
    };
    const std::vector<Case> cases {
        {"inside packet 20", packets[20].first + packets[20].second / 2, std::nullopt, 20},
        {"a byte short of packet 20's end", packets[20].first + packets[20].second - 1, std::nullopt, 20},
        {"at packet 20's end", packets[20].first + packets[20].second, std::nullopt, 21},
        {"inside the header's own frames", packets[1].first + packets[1].second / 2, std::nullopt, 1},
        {"whole", whole.size(), std::nullopt, 30},
        {"whole, packet 12 spoiled", whole.size(), 12, std::nullopt},
        {"inside packet 20, packet 12 spoiled", packets[20].first + packets[20].second / 2, 12, std::nullopt},
    };
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.name);
        auto bytes = whole;
        if (cut.spoiled)
            std::fill_n(bytes.begin() + std::ptrdiff_t(packets[*cut.spoiled].first), 8, 0xFF);
        bytes.resize(cut.length);
        const auto path = std::filesystem::path(folder.path()) / (cut.name + ".mov");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const auto outcome = readToTheEnd(path);
        ASSERT_TRUE(outcome.opened) << outcome.error;
        if (cut.frames) {
            EXPECT_EQ(outcome.status, AssetReader::Status::completed) << outcome.error;
            EXPECT_EQ(outcome.frames, *cut.frames);
            const auto asset = URLAsset::make(path);
            EXPECT_EQ(asset->duration(), MediaTime::make(std::int64_t(*cut.frames), 15));
            EXPECT_EQ(asset->tracksWithMediaType(MediaType::video).at(0)->timeRange().duration, MediaTime::make(std::int64_t(*cut.frames), 15));
        } else {
            EXPECT_EQ(outcome.status, AssetReader::Status::failed) << outcome.frames << " frames";
            EXPECT_EQ(outcome.error.rfind("AssetReaderError.cannotDecode: ", 0), 0u) << outcome.error;
            EXPECT_LE(outcome.frames, 12u);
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
        // Threads end and descriptors close just after the reader reports its end; the
        // bound only stops a hang on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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

}}
