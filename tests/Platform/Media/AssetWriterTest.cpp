#include "Platform/Media/AssetWriter.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Media/EncoderQuery.hpp"
#include "Platform/Media/PlatformException.hpp"
#include "Platform/Media/VideoSettings.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;
using namespace std::chrono_literals;

Dictionary settingsFor(const std::string& codec, int width, int height, Dictionary compression = {})
{
    return {{AVVideoCodecKey, codec}, {AVVideoWidthKey, std::int64_t(width)}, {AVVideoHeightKey, std::int64_t(height)},
        {AVVideoCompressionPropertiesKey, compression}};
}

struct Movie {
    std::shared_ptr<AssetWriter> writer;
    std::shared_ptr<AssetWriterInput> input;
};

Movie makeMovie(const std::string& path, const std::string& fileType, const std::string& codec, int width, int height,
    std::vector<MetadataItem> metadata = {})
{
    Movie movie;
    movie.writer = AssetWriter::make(path, fileType);
    movie.input = AssetWriterInput::make(AVMediaTypeVideo, settingsFor(codec, width, height));
    movie.input->setExpectsMediaDataInRealTime(true);
    movie.input->setMetadata(std::move(metadata));
    movie.writer->addInput(movie.input);
    return movie;
}

// Appends the frames as fast as the input takes them, then finishes and waits for the end.
bool writeFrames(Movie& movie, int count, int width, int height, std::int32_t timescale = 60)
{
    if (!movie.writer->startWriting())
        return false;
    movie.writer->startSession(MediaTime::zero());
    for (int k = 0; k < count; ++k) {
        auto sample = support::makeSample(width, height, k, timescale, [k](int x, int y) { return support::gradient(x, y, k); });
        while (!movie.input->append(sample))
            if (!support::pumpUntil([&] { return movie.input->isReadyForMoreMediaData(); }, 2min))
                return false;
    }
    movie.input->markAsFinished();
    std::atomic<bool> done = false;
    movie.writer->finishWriting([&] { done = true; });
    return support::pumpUntil([&] { return done.load(); }, 2min) && movie.writer->status() == AssetWriter::Status::completed;
}

TEST(AssetWriter, WritesEachCodecWithItsTagTimesAndColours)
{
    struct Case {
        std::string codec;
        std::string fileType;
        std::string extension;
        std::string codecName;
        std::string tag;
        std::string pixelFormat;
        std::string profile;
    };
    // FFmpeg's ProRes decoder reports 4444 movies at 12 bits whatever the encoder took.
    const Case cases[] = {
        {AVVideoCodecTypeAppleProRes422, AVFileTypeQuickTimeMovie, "mov", "prores", "apcn", "yuv422p10le", "Standard"},
        {AVVideoCodecTypeAppleProRes4444, AVFileTypeQuickTimeMovie, "mov", "prores", "ap4h", "yuva444p12le", "4444"},
        {AVVideoCodecTypeH264, AVFileTypeMPEG4, "mp4", "h264", "avc1", "yuv420p", ""},
        {AVVideoCodecTypeHEVC, AVFileTypeQuickTimeMovie, "mov", "hevc", "hvc1", "yuv420p", ""},
    };
    support::TemporaryDirectory folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.codec);
        const std::string path = folder.file(test.codec + "." + test.extension);
        auto movie = makeMovie(path, test.fileType, test.codec, 320, 240);
        ASSERT_TRUE(writeFrames(movie, 60, 320, 240));

        auto probe = support::probeMovie(path);
        ASSERT_EQ(probe["streams"].size(), 1u);
        auto stream = probe["streams"][0];
        EXPECT_EQ(stream["codec_name"], test.codecName);
        EXPECT_EQ(stream["codec_tag_string"], test.tag);
        EXPECT_EQ(stream["pix_fmt"], test.pixelFormat);
        if (!test.profile.empty()) {
            EXPECT_EQ(stream["profile"], test.profile);
        }
        EXPECT_EQ(stream["width"], 320);
        EXPECT_EQ(stream["height"], 240);
        EXPECT_EQ(stream["color_primaries"], "bt709");
        EXPECT_EQ(stream["color_transfer"], "bt709");
        EXPECT_EQ(stream["color_space"], "bt709");
        EXPECT_EQ(stream["nb_read_frames"], "60");
        auto frames = probe["frames"];
        ASSERT_EQ(frames.size(), 60u);
        for (std::size_t k = 0; k < frames.size(); ++k)
            EXPECT_NEAR(std::stod(frames[k]["pts_time"].get<std::string>()), double(k) / 60, 1.0 / 90000 + 1e-9) << "frame " << k;
    }
}

TEST(AssetWriter, WritesThePixelDensityAsFileMetadata)
{
    support::TemporaryDirectory folder;
    const std::string path = folder.file("density.mov");
    MetadataItem item {AVMetadataKeySpaceQuickTimeMetadata, kPixelDensityMetadataKey, kPixelDensityDataType,
        Dictionary {{"widthPixels", std::int64_t(320)}, {"widthPoints", std::int64_t(160)}, {"heightPixels", std::int64_t(240)},
            {"heightPoints", std::int64_t(120)}}};
    auto movie = makeMovie(path, AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 320, 240, {item});
    ASSERT_TRUE(writeFrames(movie, 3, 320, 240));
    auto probe = support::probeMovie(path);
    EXPECT_EQ(probe["format"]["tags"][kPixelDensityMetadataKey],
        R"({"widthPixels":320,"heightPixels":240,"widthPoints":160,"heightPoints":120})");
    auto asset = URLAsset::make(path);
    ASSERT_EQ(asset->tracks().size(), 1u);
    auto metadata = asset->tracks()[0]->metadata();
    auto found = std::find_if(metadata.begin(), metadata.end(), [](auto& entry) { return entry.key == kPixelDensityMetadataKey; });
    ASSERT_NE(found, metadata.end());
    EXPECT_EQ(numberValue(std::any_cast<Dictionary>(found->value), "widthPoints"), 160);
}

TEST(AssetWriter, OddSizesAreEncodedEvenWithTheEdgeRepeated)
{
    constexpr int width = 1001, height = 601;
    support::TemporaryDirectory folder;
    for (auto [codec, fileType] : {std::pair<std::string, std::string> {AVVideoCodecTypeAppleProRes422, AVFileTypeQuickTimeMovie}, {AVVideoCodecTypeH264, AVFileTypeMPEG4}}) {
        SCOPED_TRACE(codec);
        const std::string path = folder.file(codec + ".movie");
        auto movie = makeMovie(path, fileType, codec, width, height);
        ASSERT_TRUE(writeFrames(movie, 2, width, height));
        auto stream = support::probeMovie(path)["streams"][0];
        EXPECT_EQ(stream["width"], width + 1);
        EXPECT_EQ(stream["height"], height + 1);

        // The first frame, decoded to RGB by the ffmpeg CLI.
        const std::string raw = folder.file(codec + ".rgb");
        ASSERT_TRUE(support::ffmpeg({"-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw}));
        std::ifstream file(raw, std::ios::binary);
        std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_EQ(pixels.size(), std::size_t(width + 1) * (height + 1) * 3);
        auto at = [&](int x, int y, int channel) { return int(pixels[(std::size_t(y) * (width + 1) + std::size_t(x)) * 3 + std::size_t(channel)]); };
        // The added column and row repeat the last ones.
        int edgeWorst = 0;
        for (int y = 0; y <= height; ++y)
            for (int channel = 0; channel < 3; ++channel)
                edgeWorst = std::max(edgeWorst, std::abs(at(width, y, channel) - at(width - 1, std::min(y, height - 1), channel)));
        for (int x = 0; x <= width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                edgeWorst = std::max(edgeWorst, std::abs(at(x, height, channel) - at(std::min(x, width - 1), height - 1, channel)));
        EXPECT_LE(edgeWorst, 12);
        // The picture itself, away from the gradient's wrap at 256 (chroma smears that step).
        int smoothWorst = 0;
        for (int y = 8; y < 240; y += 7)
            for (int x = 8; x < 240; x += 5) {
                const std::uint32_t expected = support::gradient(x, y);
                for (int channel = 0; channel < 3; ++channel)
                    smoothWorst = std::max(smoothWorst, std::abs(at(x, y, channel) - int((expected >> (16 - 8 * channel)) & 0xff)));
            }
        EXPECT_LE(smoothWorst, 6);
    }
}

// Full chroma needs no even side: ProRes 4444 keeps a picture's own size, however
// small or odd (HEVC takes nothing under 16 pixels a side).
TEST(AssetWriter, FullChromaKeepsAnySize)
{
    support::TemporaryDirectory folder;
    for (auto [width, height] : {std::pair {1, 1}, {15, 7}, {300, 2}, {1001, 601}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string path = folder.file(std::to_string(width) + "x" + std::to_string(height) + ".mov");
        auto movie = makeMovie(path, AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes4444, width, height);
        ASSERT_TRUE(writeFrames(movie, 2, width, height));
        auto stream = support::probeMovie(path)["streams"][0];
        EXPECT_EQ(stream["width"], width);
        EXPECT_EQ(stream["height"], height);
    }
}

// ProRes frames are encoded side by side, each by an encoder of its own; the
// movie must still hold them in the order they were appended.
TEST(AssetWriter, FramesEncodedSideBySideKeepTheirOrder)
{
    constexpr int width = 64, height = 48, count = 40;
    support::TemporaryDirectory folder;
    const std::string path = folder.file("levels.mov");
    auto movie = makeMovie(path, AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, width, height);
    ASSERT_TRUE(movie.writer->startWriting());
    movie.writer->startSession(MediaTime::zero());
    // Frame k is a flat grey of level 20 + 5k.
    for (int k = 0; k < count; ++k) {
        const std::uint32_t level = std::uint32_t(20 + 5 * k);
        auto sample = support::makeSample(width, height, k, 60, [level](int, int) { return 0xff000000u | level << 16 | level << 8 | level; });
        while (!movie.input->append(sample))
            ASSERT_TRUE(support::pumpUntil([&] { return movie.input->isReadyForMoreMediaData(); }, 60s));
    }
    movie.input->markAsFinished();
    std::atomic<bool> done = false;
    movie.writer->finishWriting([&] { done = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return done.load(); }, 2min));
    ASSERT_EQ(movie.writer->status(), AssetWriter::Status::completed);

    const std::string raw = folder.file("levels.gray");
    ASSERT_TRUE(support::ffmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "gray", raw}));
    std::ifstream file(raw, std::ios::binary);
    std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(pixels.size(), std::size_t(width) * height * count);
    for (int k = 0; k < count; ++k) {
        const int centre = pixels[std::size_t(k) * width * height + std::size_t(height / 2) * width + width / 2];
        EXPECT_NEAR(centre, 20 + 5 * k, 2) << "frame " << k;
    }
}

TEST(AssetWriter, StatusChangesOnTheThreadsThatMakeThem)
{
    support::TemporaryDirectory folder;

    // Cancelled before cancelWriting returns; the partial file stays.
    {
        const std::string path = folder.file("cancelled.mov");
        auto movie = makeMovie(path, AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 64, 48);
        std::vector<AssetWriter::Status> seen;
        auto observation = movie.writer->observeStatus([&] { seen.push_back(movie.writer->status()); });
        ASSERT_TRUE(movie.writer->startWriting());
        EXPECT_EQ(seen, std::vector {AssetWriter::Status::writing});
        movie.writer->startSession(MediaTime::zero());
        EXPECT_TRUE(movie.input->append(support::makeSample(64, 48, 0, 60, [](int x, int y) { return support::gradient(x, y); })));
        movie.writer->cancelWriting();
        EXPECT_EQ(seen, (std::vector {AssetWriter::Status::writing, AssetWriter::Status::cancelled}));
        EXPECT_FALSE(movie.input->append(support::makeSample(64, 48, 1, 60, [](int x, int y) { return support::gradient(x, y); })));
        movie.writer.reset();
        EXPECT_TRUE(std::filesystem::exists(path));
    }

    // Completed later, on the encoding thread.
    {
        auto movie = makeMovie(folder.file("finished.mov"), AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 64, 48);
        std::atomic<bool> completed = false;
        std::thread::id observerThread;
        auto observation = movie.writer->observeStatus([&] {
            if (movie.writer->status() == AssetWriter::Status::completed) {
                observerThread = std::this_thread::get_id();
                completed = true;
            }
        });
        ASSERT_TRUE(movie.writer->startWriting());
        movie.writer->startSession(MediaTime::zero());
        movie.writer->finishWriting({});
        EXPECT_TRUE(support::pumpUntil([&] { return completed.load(); }, 60s));
        EXPECT_NE(observerThread, std::this_thread::get_id());
    }

    // A missing folder fails before startWriting returns, with the reason.
    {
        auto movie = makeMovie(folder.file("missing/movie.mov"), AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 64, 48);
        std::vector<AssetWriter::Status> seen;
        auto observation = movie.writer->observeStatus([&] { seen.push_back(movie.writer->status()); });
        EXPECT_FALSE(movie.writer->startWriting());
        EXPECT_EQ(seen, std::vector {AssetWriter::Status::failed});
        ASSERT_TRUE(movie.writer->error());
        try {
            std::rethrow_exception(movie.writer->error());
        } catch (const AssetWriterError& error) {
            EXPECT_EQ(error.kind(), AssetWriterError::Kind::cannotOpen);
        }
    }
}

TEST(AssetWriter, RefusesWhatItCannotWrite)
{
    EXPECT_THROW(AssetWriter::make("/tmp/movie.gif", "com.compuserve.gif"), AssetWriterError);
    EXPECT_THROW(AssetWriter::make("relative.mov", AVFileTypeQuickTimeMovie), AssetWriterError);

    struct Case {
        std::string codec;
        std::string property;
    };
    for (const Case& test : {Case {"apcn", "Quality"}, Case {"ap4h", "RealTime"}, Case {"avc1", "RealTime"}}) {
        try {
            AssetWriterInput::make(AVMediaTypeVideo, settingsFor(test.codec, 64, 48, {{test.property, true}}));
            ADD_FAILURE() << test.codec << " took " << test.property;
        } catch (const PlatformException& exception) {
            EXPECT_EQ(exception.domain(), "NSInvalidArgumentException");
            EXPECT_EQ(exception.description(),
                "Compression property " + test.property + " is not supported for video codec type " + test.codec);
        }
    }
    EXPECT_NO_THROW(AssetWriterInput::make(AVMediaTypeVideo,
        settingsFor("avc1", 64, 48, {{AVVideoQualityKey, 0.875}, {AVVideoAllowFrameReorderingKey, false}})));
    EXPECT_THROW(AssetWriterInput::make(AVMediaTypeVideo, settingsFor("mp4v", 64, 48)), PlatformException);
    EXPECT_THROW(AssetWriterInput::make(AVMediaTypeVideo, settingsFor("avc1", 0, 48)), PlatformException);
    EXPECT_THROW(AssetWriterInput::make("soun", settingsFor("avc1", 64, 48)), PlatformException);
}

TEST(AssetWriter, SampleTimesMustIncreaseFromTheSessionStart)
{
    support::TemporaryDirectory folder;
    auto movie = makeMovie(folder.file("times.mov"), AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 64, 48);
    auto sample = [](std::int64_t value, std::int32_t timescale) {
        return support::makeSample(64, 48, value, timescale, [](int x, int y) { return support::gradient(x, y); });
    };
    EXPECT_FALSE(movie.input->append(sample(0, 60))); // not writing yet
    ASSERT_TRUE(movie.writer->startWriting());
    EXPECT_FALSE(movie.input->append(sample(0, 60))); // no session yet
    movie.writer->startSession(MediaTime::make(1, 1));
    EXPECT_FALSE(movie.input->append(sample(30, 60))); // before the start
    EXPECT_TRUE(movie.input->append(sample(60, 60)));
    EXPECT_FALSE(movie.input->append(sample(60, 60)));
    // 1 s + 1 ns rounds to the same 1/90000 s as 1 s.
    EXPECT_FALSE(movie.input->append(sample(1000000001, 1000000000)));
    EXPECT_TRUE(movie.input->append(sample(61, 60)));
    movie.writer->cancelWriting();
}

TEST(AssetWriter, ReadinessFollowsTheQueueAndAppendNeverBlocks)
{
    support::TemporaryDirectory folder;
    auto movie = makeMovie(folder.file("ready.mov"), AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 64, 48);
    EXPECT_FALSE(movie.input->isReadyForMoreMediaData());
    std::mutex mutex;
    std::vector<bool> changes;
    auto observation = movie.input->observeReadiness([&](bool ready) {
        std::lock_guard guard(mutex);
        changes.push_back(ready);
    });
    auto last = [&] {
        std::lock_guard guard(mutex);
        return changes.empty() ? std::optional<bool>() : std::optional<bool>(changes.back());
    };
    movie.input->setEncodingPaused(true);
    ASSERT_TRUE(movie.writer->startWriting());
    movie.writer->startSession(MediaTime::zero());
    EXPECT_TRUE(movie.input->isReadyForMoreMediaData());
    EXPECT_TRUE(support::pumpUntil([&] { return last() == true; }, 60s));

    // The appends run on a thread of their own while the encoder stays paused: nothing
    // can make room in the queue, so they return only if none of them waits for room.
    std::vector<bool> accepted;
    std::atomic<bool> appended = false;
    std::thread appender([&] {
        for (int k = 0; k <= int(AssetWriterInput::queueCapacity); ++k)
            accepted.push_back(movie.input->append(support::makeSample(64, 48, k, 60, [](int x, int y) { return support::gradient(x, y); })));
        appended = true;
    });
    const bool returnedWhilePaused = support::pumpUntil([&] { return appended.load(); }, 60s);
    if (!returnedWhilePaused)
        movie.input->setEncodingPaused(false); // frees a waiting append, so that the thread ends
    appender.join();
    ASSERT_TRUE(returnedWhilePaused) << "an append waited for the paused encoder";
    auto expected = std::vector<bool>(AssetWriterInput::queueCapacity, true);
    expected.push_back(false);
    EXPECT_EQ(accepted, expected) << "the queue takes its capacity, then refuses";
    EXPECT_FALSE(movie.input->isReadyForMoreMediaData());
    EXPECT_TRUE(support::pumpUntil([&] { return last() == false; }, 60s));

    movie.input->setEncodingPaused(false);
    EXPECT_TRUE(support::pumpUntil([&] { return last() == true; }, 60s));
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(changes, (std::vector {true, false, true}));
    }
    EXPECT_TRUE(movie.input->append(support::makeSample(64, 48, 16, 60, [](int x, int y) { return support::gradient(x, y); })));
    movie.writer->cancelWriting();
}

TEST(AssetWriter, AFullQueueReportsReadyAgainOnlyOnceHalfOfItHasDrained)
{
    support::TemporaryDirectory folder;
    auto movie = makeMovie(folder.file("half.mov"), AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 64, 48);
    auto sample = [](int k) { return support::makeSample(64, 48, k, 60, [](int x, int y) { return support::gradient(x, y); }); };
    std::mutex mutex;
    // Each change with the samples still queued when it was heard.
    std::vector<std::pair<bool, std::size_t>> changes;
    auto input = movie.input;
    auto observation = movie.input->observeReadiness([&, input](bool ready) {
        const auto queued = input->queuedSampleCount();
        std::lock_guard guard(mutex);
        changes.emplace_back(ready, queued);
    });
    auto count = [&] {
        std::lock_guard guard(mutex);
        return changes.size();
    };
    movie.input->setEncodingPaused(true);
    ASSERT_TRUE(movie.writer->startWriting());
    movie.writer->startSession(MediaTime::zero());
    ASSERT_TRUE(support::pumpUntil([&] { return count() == 1; }, 60s));
    for (int k = 0; k < int(AssetWriterInput::queueCapacity); ++k)
        ASSERT_TRUE(movie.input->append(sample(k)));
    ASSERT_TRUE(support::pumpUntil([&] { return count() == 2; }, 60s));
    // Room again, though not reported yet: the queue takes a sample whenever it has room.
    movie.input->setEncodingPaused(false);
    ASSERT_TRUE(support::pumpUntil([&] { return count() == 3; }, 60s));
    {
        std::lock_guard guard(mutex);
        ASSERT_EQ(changes.size(), 3u);
        EXPECT_EQ(changes[0], std::make_pair(true, std::size_t(0)));
        EXPECT_EQ(changes[1], std::make_pair(false, AssetWriterInput::queueCapacity));
        EXPECT_TRUE(changes[2].first);
        EXPECT_LE(changes[2].second, AssetWriterInput::queueCapacity / 2) << "ready again while the queue was still over half full";
    }
    movie.writer->cancelWriting();
}

// A writer running behind holds a burst in its queue: small pictures up to the
// queue's count, large ones within its bytes (at least a few of them), so a 1080p
// recording does not hold a whole count of 8 MiB pictures.
TEST(AssetWriter, AQueueOfLargePicturesHoldsAtMostItsBytes)
{
    struct Case {
        int width;
        int height;
        std::size_t limit;
    };
    const Case cases[] = {
        {64, 48, AssetWriterInput::queueCapacity},
        {1280, 720, 11},
        {1920, 1080, 5},
        {2560, 1440, AssetWriterInput::minimumQueueCapacity},
        {7680, 4320, AssetWriterInput::minimumQueueCapacity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        auto input = AssetWriterInput::make(AVMediaTypeVideo, settingsFor(AVVideoCodecTypeAppleProRes422, c.width, c.height));
        EXPECT_EQ(input->queueLimit(), c.limit);
    }

    // A stalled writer takes that many 1080p pictures and refuses the next.
    support::TemporaryDirectory folder;
    auto movie = makeMovie(folder.file("large.mov"), AVFileTypeQuickTimeMovie, AVVideoCodecTypeAppleProRes422, 1920, 1080);
    movie.input->setEncodingPaused(true);
    EXPECT_EQ(movie.input->room(), 0u) << "not writing yet";
    ASSERT_TRUE(movie.writer->startWriting());
    EXPECT_EQ(movie.input->room(), 0u) << "no session yet";
    movie.writer->startSession(MediaTime::zero());
    auto sample = [](int k) { return support::makeSample(1920, 1080, k, 60, [](int, int) { return 0x80808080u; }); };
    std::size_t taken = 0;
    // The room it tells is what it takes.
    for (int k = 0; k <= 16; ++k) {
        EXPECT_EQ(movie.input->room(), movie.input->queueLimit() - taken);
        if (!movie.input->append(sample(k)))
            break;
        ++taken;
    }
    EXPECT_EQ(taken, movie.input->queueLimit());
    EXPECT_EQ(movie.input->queuedSampleCount(), movie.input->queueLimit());
    EXPECT_FALSE(movie.input->isReadyForMoreMediaData());
    EXPECT_EQ(movie.input->room(), 0u);
    movie.input->setEncodingPaused(false);
    ASSERT_TRUE(support::pumpUntil([&] { return movie.input->queuedSampleCount() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(movie.input->room(), movie.input->queueLimit()) << "drained";
    movie.input->markAsFinished();
    EXPECT_EQ(movie.input->room(), 0u) << "finished";
    movie.writer->cancelWriting();
}

TEST(EncoderQuery, AnswersWhatEachEncoderTakes)
{
    struct Case {
        const char* codec;
        int width;
        int height;
        OSStatus status;
        std::vector<std::string> properties;
    };
    const Case cases[] = {
        {"avc1", 3840, 2160, 0, {"AllowFrameReordering", "Quality"}},
        {"hvc1", 3840, 2160, 0, {"AllowFrameReordering", "Quality"}},
        {"apcn", 1001, 601, 0, {"RealTime"}},
        {"ap4h", 320, 240, 0, {}},
        {"hvc1", 1001, 3, kVTCouldNotFindVideoEncoderErr, {}},
        {"mp4v", 320, 240, kVTCouldNotFindVideoEncoderErr, {}},
        {"avc1", 0, 240, kVTParameterErr, {}},
        {"avc1", 320, -2, kVTParameterErr, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.codec) + " " + std::to_string(test.width) + "x" + std::to_string(test.height));
        auto result = EncoderQuery::supportedProperties(test.width, test.height, fourCharCode(*reinterpret_cast<const char(*)[5]>(test.codec)));
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.supportedProperties, test.properties);
    }
}

// The nice values of this process's threads, read from /proc.
static std::vector<int> threadNiceValues()
{
    std::vector<int> values;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields after the command's closing parenthesis: state is the 3rd, nice the 19th.
        auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int index = 3; index <= 19 && fields >> field; ++index)
            if (index == 19)
                values.push_back(std::stoi(field));
    }
    return values;
}

// The lanes keep the priority of the thread that started the writer, a live
// source's too: a lane below it would lose the processors to every other program's
// threads, not only to the source's, and the source leaves out what the writer has
// no room for instead.
TEST(AssetWriter, LanesRunAtThePriorityOfTheThreadThatStartedThem)
{
    if (platform::foundation::availableProcessorCount() < 2)
        GTEST_SKIP() << "one processor: the encoder runs on the encoding thread, without lanes";
    const int own = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    support::TemporaryDirectory folder;
    for (bool realTime : {true, false}) {
        SCOPED_TRACE(realTime ? "real time" : "not real time");
        auto movie = makeMovie(folder.file(realTime ? "live.mov" : "file.mov"), AVFileTypeQuickTimeMovie,
            AVVideoCodecTypeAppleProRes422, 64, 48);
        movie.input->setExpectsMediaDataInRealTime(realTime);
        const auto before = threadNiceValues().size();
        ASSERT_TRUE(movie.writer->startWriting());
        movie.writer->startSession(MediaTime::zero());
        // More samples than lanes: once the queue is empty every lane has taken one.
        for (int k = 0; k < 24; ++k) {
            auto sample = support::makeSample(64, 48, k, 60, [k](int x, int y) { return support::gradient(x, y, k); });
            while (!movie.input->append(sample))
                ASSERT_TRUE(support::pumpUntil([&] { return movie.input->isReadyForMoreMediaData(); }, 60s));
        }
        ASSERT_TRUE(support::pumpUntil([&] { return movie.input->debugDescription().ends_with(" 0 queued>"); }, 60s));
        auto values = threadNiceValues();
        EXPECT_GE(values.size(), before + 2) << "one lane a processor";
        EXPECT_EQ(std::count_if(values.begin(), values.end(), [own](int value) { return value != own; }), 0)
            << "no thread below (or above) the writer's own priority";
        movie.input->markAsFinished();
        std::atomic<bool> done = false;
        movie.writer->finishWriting([&] { done = true; });
        ASSERT_TRUE(support::pumpUntil([&] { return done.load(); }, 2min));
        EXPECT_EQ(movie.writer->status(), AssetWriter::Status::completed);
    }
}

}}
