#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/InputFile.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include "Platform/Media/AssetFixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;

std::shared_ptr<AssetReader> readerOfFirstVideoTrack(const std::shared_ptr<Asset>& asset, std::shared_ptr<AssetReaderTrackOutput>& output)
{
    auto reader = AssetReader::make(asset);
    output = AssetReaderTrackOutput::make(asset->tracksWithMediaType(MediaType::video).at(0),
        Dictionary {{kCVPixelBufferPixelFormatTypeKey, std::uint32_t(kCVPixelFormatType_32ARGB)}});
    EXPECT_TRUE(reader->canAddOutput(output));
    reader->addOutput(output);
    return reader;
}

std::vector<MediaTime> readAll(AssetReaderOutput& output)
{
    std::vector<MediaTime> times;
    while (auto sample = output.copyNextSampleBuffer())
        times.push_back(sample->presentationTimeStamp());
    return times;
}

TEST(Asset, DescribesAProResMovie)
{
    const auto path = assetFixture::proRes720p();
    ASSERT_FALSE(path.empty());
    auto asset = URLAsset::make(path);
    EXPECT_EQ(asset->loadError(), "");
    EXPECT_EQ(asset->duration(), MediaTime::make(2, 1));
    auto tracks = asset->tracksWithMediaType(MediaType::video);
    ASSERT_EQ(tracks.size(), 1u);
    auto track = tracks[0];
    EXPECT_EQ(track->naturalSize(), (AssetSize {1280, 720}));
    EXPECT_EQ(track->nominalFrameRate(), 30.0f);
    EXPECT_EQ(track->formatName(), "prores");
    EXPECT_EQ(track->timeRange().start, MediaTime::zero());
    EXPECT_EQ(track->timeRange().duration, MediaTime::make(2, 1));
    EXPECT_EQ(track->debugDescription(), "<AssetTrack: trackID 1, vide, prores, 1280x720, 30 fps>");
    EXPECT_TRUE(asset->tracksWithMediaType(MediaType::audio).empty());

    const MetadataItem* density = nullptr;
    for (auto& item : track->metadata())
        if (item.key == kPixelDensityMetadataKey)
            density = &item;
    ASSERT_TRUE(density);
    EXPECT_EQ(density->keySpace, AVMetadataKeySpaceQuickTimeMetadata);
    EXPECT_EQ(density->dataType, kPixelDensityDataType);
    auto dictionary = std::any_cast<Dictionary>(density->value);
    EXPECT_EQ(numberValue(dictionary, "widthPixels"), 2880.0);
    EXPECT_EQ(numberValue(dictionary, "heightPoints"), 1000.0);
}

TEST(Asset, OpensOnlyAbsolutePathsOfWhitelistedKinds)
{
    support::TemporaryDirectory folder;
    const auto text = std::filesystem::path(folder.path()) / "notes.mov";
    gifFixture::writeFile(text, {'h', 'e', 'l', 'l', 'o'});
    const auto wave = std::filesystem::path(folder.path()) / "sound.wav";
    ASSERT_TRUE(0 == support::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", wave.string()}));
    for (const auto& path : {std::filesystem::path("relative/movie.mov"), std::filesystem::path(folder.path()) / "missing.mov", text, wave}) {
        SCOPED_TRACE(path.string());
        auto asset = URLAsset::make(path);
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_NE(asset->loadError(), "");
    }
    EXPECT_EQ(parsePixelDensityValue("not json"), std::nullopt);
    EXPECT_EQ(parsePixelDensityValue("[1,2]"), std::nullopt);
}

// The files an import meets, each judged readable or not; and the shortcut that spares
// them FFmpeg's probe of every demuxer it has refuses only files whose open fails.
TEST(Asset, IsReadableOnlyForDecodableMediaOfWhitelistedKinds)
{
    support::TemporaryDirectory folder;
    const std::filesystem::path root = folder.path();
    const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=1"};
    auto make = [&](const std::string& name, std::vector<std::string> input, const std::vector<std::string>& output) {
        input.insert(input.end(), output.begin(), output.end());
        input.push_back((root / name).string());
        return support::ffmpeg(input);
    };
    auto write = [&](const std::string& name, const std::string& bytes) { std::ofstream(root / name, std::ios::binary) << bytes; };
    ASSERT_TRUE(make("movie.mp4", picture, {"-c:v", "mpeg4"}));
    ASSERT_TRUE(make("movie.mkv", picture, {"-c:v", "ffv1"}));
    ASSERT_TRUE(make("movie.avi", picture, {"-c:v", "mjpeg"}));
    ASSERT_TRUE(make("anim.gif", picture, {}));
    for (const char* still : {"still.png", "still.jpg", "still.bmp", "still.tiff", "still.webp"})
        ASSERT_TRUE(make(still, picture, {"-frames:v", "1", "-update", "1"})) << still;
    ASSERT_TRUE(make("sound.wav", {"-f", "lavfi", "-i", "sine=duration=0.5"}, {}));
    ASSERT_TRUE(make("sound.mov", {"-f", "lavfi", "-i", "sine=duration=0.5"}, {"-c:a", "pcm_s16le"}));
    ASSERT_TRUE(make("song.mp3", {"-f", "lavfi", "-i", "sine=duration=0.5"}, {"-metadata", "title=Song", "-id3v2_version", "3"}));
    std::filesystem::copy_file(root / "still.png", root / "picture.dat");
    std::filesystem::copy_file(root / "still.png", root / "frame%d.png");
    std::filesystem::copy_file(root / "movie.mp4", root / "truncated.mp4");
    std::filesystem::resize_file(root / "truncated.mp4", std::filesystem::file_size(root / "movie.mp4") / 2);
    const std::string text = "line after line of notes, nothing of a picture in them\n";
    for (const char* name : {"notes.txt", "notes.dat", "notes.png", "notes.mov", "notes.mkv"})
        write(name, text);
    std::string longText;
    while (longText.size() < (3u << 20))
        longText += text;
    write("long.log", longText);
    write("empty.mp4", "");
    write("empty.dat", "");

    struct Case {
        const char* name;
        bool readable;
        // Refused without FFmpeg's probe.
        bool refusedEarly;
    };
    for (const auto& test : {
             Case {"movie.mp4", true, false},
             Case {"movie.mkv", true, false},
             Case {"movie.avi", true, false},
             Case {"anim.gif", true, false},
             Case {"still.png", true, false},
             Case {"still.jpg", true, false},
             Case {"still.bmp", true, false},
             Case {"still.tiff", true, false},
             Case {"still.webp", true, false},
             Case {"picture.dat", true, false},
             Case {"frame%d.png", true, false},
             Case {"sound.mov", true, false},
             Case {"sound.wav", false, true},
             Case {"song.mp3", false, false},
             Case {"truncated.mp4", false, false},
             Case {"notes.txt", false, true},
             Case {"notes.dat", false, true},
             Case {"notes.png", false, false},
             Case {"notes.mov", false, false},
             Case {"notes.mkv", false, false},
             Case {"long.log", false, true},
             Case {"empty.mp4", false, false},
             Case {"empty.dat", false, true},
         }) {
        SCOPED_TRACE(test.name);
        const auto path = root / test.name;
        EXPECT_EQ(URLAsset::isReadable(path), test.readable);
        const bool mayOpen = mayOpenInputFile(path);
        EXPECT_EQ(!mayOpen, test.refusedEarly);
        if (!mayOpen) {
            EXPECT_THROW(openInputFile(path), AssetReaderError) << "refused early, yet FFmpeg opens it";
        }
    }
    EXPECT_FALSE(URLAsset::isReadable(root));
    EXPECT_FALSE(URLAsset::isReadable("relative/movie.mp4"));
    EXPECT_FALSE(URLAsset::isReadable(root / "missing.mp4"));
}

TEST(AssetReader, ReadsEveryFrameWithItsPresentationTime)
{
    auto asset = URLAsset::make(assetFixture::proRes720p());
    std::shared_ptr<AssetReaderTrackOutput> output;
    auto reader = readerOfFirstVideoTrack(asset, output);
    std::vector<AssetReader::Status> seen;
    auto observation = reader->observeStatus([&] { seen.push_back(reader->status()); });
    EXPECT_EQ(reader->status(), AssetReader::Status::unknown);
    EXPECT_FALSE(output->copyNextSampleBuffer());
    ASSERT_TRUE(reader->startReading());
    EXPECT_FALSE(reader->canAddOutput(AssetReaderTrackOutput::make(asset->tracks().at(0), std::nullopt)));

    int count = 0;
    while (auto sample = output->copyNextSampleBuffer()) {
        EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(count, 30)) << count;
        auto buffer = sample->imageBuffer();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), 1280);
        EXPECT_EQ(buffer->height(), 720);
        EXPECT_EQ(buffer->pixelFormat(), kCVPixelFormatType_32ARGB);
        // Opaque: alpha is the first byte.
        EXPECT_EQ(static_cast<const std::uint8_t*>(buffer->baseAddress())[0], 255);
        ++count;
    }
    EXPECT_EQ(count, 60);
    EXPECT_EQ(reader->status(), AssetReader::Status::completed);
    EXPECT_EQ(seen, (std::vector {AssetReader::Status::reading, AssetReader::Status::completed}));
    EXPECT_FALSE(output->copyNextSampleBuffer());
}

TEST(AssetReader, ReadsExactlyTheFramesOfATimeRange)
{
    auto asset = URLAsset::make(assetFixture::proRes720p());
    std::shared_ptr<AssetReaderTrackOutput> output;
    auto reader = readerOfFirstVideoTrack(asset, output);
    reader->setTimeRange(MediaTimeRange::fromTo(MediaTime::make(1, 2), MediaTime::make(1, 1)));
    ASSERT_TRUE(reader->startReading());
    std::vector<MediaTime> expected;
    for (int k = 15; k < 30; ++k)
        expected.push_back(MediaTime::make(k, 30));
    EXPECT_EQ(readAll(*output), expected);
    EXPECT_EQ(reader->status(), AssetReader::Status::completed);
}

TEST(AssetReader, ConvertsToTheAskedFormatAndSize)
{
    auto asset = URLAsset::make(assetFixture::proRes720p());
    auto reader = AssetReader::make(asset);
    auto output = AssetReaderTrackOutput::make(asset->tracksWithMediaType(MediaType::video).at(0),
        Dictionary {{kCVPixelBufferPixelFormatTypeKey, std::uint32_t(kCVPixelFormatType_32BGRA)}, {kCVPixelBufferWidthKey, 320},
            {kCVPixelBufferHeightKey, 180}});
    reader->addOutput(output);
    reader->setTimeRange(MediaTimeRange::fromTo(MediaTime::make(1, 1), MediaTime::make(31, 30)));
    ASSERT_TRUE(reader->startReading());
    auto sample = output->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(1, 1));
    EXPECT_EQ(sample->imageBuffer()->width(), 320);
    EXPECT_EQ(sample->imageBuffer()->pixelFormat(), kCVPixelFormatType_32BGRA);
    EXPECT_EQ(static_cast<const std::uint8_t*>(sample->imageBuffer()->baseAddress())[3], 255);
    EXPECT_FALSE(output->copyNextSampleBuffer());
}

TEST(AssetReader, ATruncatedMovieEndsFailedWithAnError)
{
    auto asset = URLAsset::make(assetFixture::truncatedProRes());
    ASSERT_FALSE(asset->tracksWithMediaType(MediaType::video).empty()) << asset->loadError();
    std::shared_ptr<AssetReaderTrackOutput> output;
    auto reader = readerOfFirstVideoTrack(asset, output);
    ASSERT_TRUE(reader->startReading());
    const auto frames = readAll(*output);
    EXPECT_LT(frames.size(), 60u);
    EXPECT_EQ(reader->status(), AssetReader::Status::failed);
    ASSERT_TRUE(reader->error());
    EXPECT_THROW(std::rethrow_exception(reader->error()), AssetReaderError);
}

TEST(AssetReader, CancelStopsTheReadsAndIsFinal)
{
    auto asset = URLAsset::make(assetFixture::proRes720p());
    std::shared_ptr<AssetReaderTrackOutput> output;
    auto reader = readerOfFirstVideoTrack(asset, output);
    ASSERT_TRUE(reader->startReading());
    ASSERT_TRUE(output->copyNextSampleBuffer());
    reader->cancelReading();
    EXPECT_EQ(reader->status(), AssetReader::Status::cancelled);
    EXPECT_FALSE(output->copyNextSampleBuffer());
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::cancelled);
}

TEST(AssetReader, ACompositionOutputDrawsOneFramePerFrameDuration)
{
    auto asset = CompositionAsset::make(MediaTime::make(1, 1), {});
    EXPECT_EQ(asset->debugDescription(), "<CompositionAsset: 0 tracks, duration 1 s>");
    auto reader = AssetReader::make(asset);
    auto output = AssetReaderVideoCompositionOutput::make({}, Dictionary {{kCVPixelBufferPixelFormatTypeKey, std::uint32_t(kCVPixelFormatType_32ARGB)}});
    auto composition = StubVideoComposition::make({64, 48}, MediaTime::make(1, 10));
    output->setVideoComposition(composition);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    int count = 0;
    while (auto sample = output->copyNextSampleBuffer()) {
        EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(count, 10));
        EXPECT_EQ(sample->imageBuffer()->width(), 64);
        EXPECT_EQ(static_cast<const std::uint8_t*>(sample->imageBuffer()->baseAddress())[1], count);
        ++count;
    }
    EXPECT_EQ(count, 10);
    EXPECT_EQ(composition->renderedFrames(), 10);
    EXPECT_EQ(reader->status(), AssetReader::Status::completed);
}

TEST(AssetReader, StartingWithoutAVideoCompositionFails)
{
    auto reader = AssetReader::make(CompositionAsset::make(MediaTime::make(1, 1), {}));
    reader->addOutput(AssetReaderVideoCompositionOutput::make({}, std::nullopt));
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::failed);
    EXPECT_THROW(std::rethrow_exception(reader->error()), AssetReaderError);
    EXPECT_THROW(AssetReader::make(nullptr), AssetReaderError);
}

}}
