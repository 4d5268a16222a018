#include "Media/ErrorText.hpp"
#include "Media/Reader/AssetReader.hpp"

#include "Fakes.hpp"
#include "Platform/Media/AssetFixture.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace media;
using platform::media::AssetSize;
using platform::media::AssetTrack;
using platform::media::CompositionAsset;
using platform::media::Dictionary;
using platform::media::MediaTime;
using platform::media::MediaType;
using platform::media::StubVideoComposition;
using platform::media::URLAsset;

std::shared_ptr<AssetTrack> videoTrack(AssetSize size = {64, 48}, std::vector<platform::media::MetadataItem> metadata = {})
{
    AssetTrack::Description description;
    description.trackID = 1;
    description.mediaType = MediaType::video;
    description.naturalSize = size;
    description.nominalFrameRate = 10;
    description.formatName = "stub";
    description.metadata = std::move(metadata);
    return AssetTrack::make(std::move(description));
}

platform::media::MetadataItem densityItem(double widthPixels, double heightPixels, double widthPoints, double heightPoints)
{
    return {platform::media::AVMetadataKeySpaceQuickTimeMetadata, platform::media::kPixelDensityMetadataKey,
        platform::media::kPixelDensityDataType,
        Dictionary {{"widthPixels", widthPixels}, {"heightPixels", heightPixels}, {"widthPoints", widthPoints}, {"heightPoints", heightPoints}}};
}

template<typename E, typename Block>
std::optional<E> thrown(Block&& block)
{
    try {
        block();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// An output of a kind the media reader does not know.
class OtherOutput final : public platform::media::AssetReaderOutput {
public:
    MediaType mediaType() const override { return MediaType::video; }
    std::string debugDescription() const override { return "<OtherOutput>"; }

private:
    void prepare(const platform::media::Asset&, const platform::media::MediaTimeRange&) override { }
    std::shared_ptr<platform::media::SampleBuffer> produce(bool& ended) override
    {
        ended = true;
        return nullptr;
    }
    void close() override { }
};

// Draws nothing and fails on demand.
class FailingComposition final : public platform::media::VideoComposition {
public:
    AssetSize renderSize() const override { return {8, 8}; }
    MediaTime frameDuration() const override { return MediaTime::make(1, 10); }
    bool renderFrame(const MediaTime&, platform::media::PixelBuffer&) override
    {
        if (fail)
            throw std::runtime_error("the composition broke");
        return false;
    }
    bool fail = false;
};

class AssetReaderTest : public ::testing::Test {
protected:
    mediatest::LoggerScope logs;
};

TEST_F(AssetReaderTest, ReadsAProResMovieFrameByFrame)
{
    auto reader = AssetReader::make(assetFixture::proRes720p());
    EXPECT_EQ(reader->url(), assetFixture::proRes720p());
    EXPECT_EQ(reader->state(), Reader::State::ready);
    EXPECT_EQ(reader->description(), "AssetReader(size: <w:1280 h:720>, fps: 30.0, length: 2.0s)");
    auto info = reader->output()->source()->info();
    EXPECT_EQ(info->pixelFormat(), 32u);
    EXPECT_EQ(info->frameRate(), 30.0);

    int count = 0;
    while (auto sample = reader->read()) {
        EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(count, 30)) << count;
        EXPECT_EQ(sample->imageBuffer()->width(), 1280);
        EXPECT_EQ(sample->imageBuffer()->height(), 720);
        EXPECT_EQ(sample->imageBuffer()->pixelFormat(), platform::media::kCVPixelFormatType_32ARGB);
        ++count;
    }
    EXPECT_EQ(count, 60);
    EXPECT_EQ(reader->state(), Reader::State::finished);
    EXPECT_DOUBLE_EQ(reader->progress(), 1.0);
    EXPECT_TRUE(logs.logger->texts("error").empty());
}

TEST_F(AssetReaderTest, ReadsOnlyTheFramesOfTheTimeRange)
{
    auto reader = AssetReader::make(assetFixture::proRes720p());
    reader->reader()->setTimeRange(platform::media::MediaTimeRange::fromTo(MediaTime::make(1, 2), MediaTime::make(1, 1)));
    std::vector<MediaTime> times;
    while (auto sample = reader->read())
        times.push_back(sample->presentationTimeStamp());
    ASSERT_EQ(times.size(), 15u);
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(times[k], MediaTime::make(15 + k, 30));
    EXPECT_EQ(reader->state(), Reader::State::finished);
}

TEST_F(AssetReaderTest, PixelDensityFromTheMovieWarnsWhenTheAxesDiffer)
{
    auto reader = AssetReader::make(assetFixture::proRes720p());
    auto density = reader->output()->source()->info()->pixelDensity();
    ASSERT_TRUE(density);
    EXPECT_DOUBLE_EQ(*density, 1.9);
    EXPECT_EQ(logs.logger->texts("warning"),
        std::vector<std::string> {"<AssetTrack: trackID 1, vide, prores, 1280x720, 30 fps> horizontal (2.0) and vertical (1.8) pixel density don't match."});
}

TEST_F(AssetReaderTest, PixelDensityCases)
{
    struct Case {
        std::vector<platform::media::MetadataItem> metadata;
        std::optional<double> density;
        bool warns;
    };
    auto wrongType = densityItem(2880, 1800, 1440, 900);
    wrongType.dataType = platform::media::kUTF8DataType;
    auto notDictionary = densityItem(2880, 1800, 1440, 900);
    notDictionary.value = std::string("{}");
    auto missing = densityItem(2880, 1800, 1440, 900);
    std::any_cast<Dictionary&>(missing.value).erase("heightPoints");
    const Case cases[] = {
        {{densityItem(2880, 1800, 1440, 900)}, 2.0, false},
        {{densityItem(2880, 1800, 1440, 1000)}, 1.9, true},
        {{}, std::nullopt, false},
        {{wrongType}, std::nullopt, false},
        {{notDictionary}, std::nullopt, false},
        {{missing}, std::nullopt, false},
    };
    for (const auto& entry : cases) {
        mediatest::LoggerScope scope;
        auto density = pixelDensity(*videoTrack({64, 48}, entry.metadata));
        ASSERT_EQ(bool(density), bool(entry.density));
        if (density) {
            EXPECT_DOUBLE_EQ(*density, *entry.density);
        }
        EXPECT_EQ(scope.logger->texts("warning").size(), entry.warns ? 1u : 0u);
    }
}

TEST_F(AssetReaderTest, AnAssetWithoutVideoThrowsBeforeAnyReaderExists)
{
    auto sound = URLAsset::make(assetFixture::soundOnly());
    ASSERT_FALSE(sound->tracks().empty()) << sound->loadError();
    EXPECT_EQ(thrown<AVAssetError>([&] { AssetReader::make(sound); }), AVAssetError::cannotFindTrack(MediaType::video));
    EXPECT_EQ(thrown<AVAssetError>([&] { AssetReader::make(sound, StubVideoComposition::make({8, 8}, MediaTime::make(1, 10))); }),
        AVAssetError::cannotFindTrack(MediaType::video));
    EXPECT_EQ(thrown<AVAssetError>([&] { AssetReader::make(assetFixture::soundOnly()); }), AVAssetError::cannotFindTrack(MediaType::video));
    EXPECT_EQ(AVAssetError::cannotFindTrack(MediaType::video).description(), "cannotFindTrack(mediaType: vide)");
}

TEST_F(AssetReaderTest, OutputsOfOtherKindsOrOfOtherReadersAreRefused)
{
    auto asset = CompositionAsset::make(MediaTime::make(1, 1), {videoTrack()});
    auto other = std::make_shared<OtherOutput>();
    auto error = thrown<AssetReader::Error>([&] { AssetReader::make(asset, other); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "unsupportedOutput(<OtherOutput>)");
    // An output another platform reader holds cannot be added.
    auto holder = platform::media::AssetReader::make(asset);
    auto held = platform::media::AssetReaderVideoCompositionOutput::make(asset->tracks(), AssetReader::settings());
    holder->addOutput(held);
    auto taken = thrown<AVAssetReaderError>([&] { AssetReader::make(asset, held); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->output(), held);
    EXPECT_EQ(taken->description().rfind("cannotAddOutput(<AssetReaderVideoCompositionOutput: ", 0), 0u);
}

TEST_F(AssetReaderTest, ACompositionIsReadThroughItsOutputInfo)
{
    auto composition = StubVideoComposition::make({64, 48}, MediaTime::make(1, 10));
    auto reader = AssetReader::make(CompositionAsset::make(MediaTime::make(1, 2), {videoTrack()}), composition);
    EXPECT_EQ(reader->url(), std::nullopt);
    auto info = reader->output()->source()->info();
    EXPECT_EQ(info->size(), (platform::graphics::Size {64, 48}));
    EXPECT_EQ(info->frameRate(), 10.0);
    EXPECT_EQ(info->pixelFormat(), 32u);
    EXPECT_EQ(info->pixelDensity(), std::nullopt);
    int count = 0;
    while (auto sample = reader->read()) {
        EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(count, 10));
        ++count;
    }
    EXPECT_EQ(count, 5);
    EXPECT_EQ(reader->state(), Reader::State::finished);
}

TEST_F(AssetReaderTest, OutputInfosWithoutCompositionOrNaturalSize)
{
    auto asset = CompositionAsset::make(MediaTime::make(1, 1), {videoTrack({0, 0})});
    auto bare = platform::media::AssetReaderVideoCompositionOutput::make(asset->tracks(),
        Dictionary {{platform::media::kCVPixelBufferWidthKey, 32}, {platform::media::kCVPixelBufferHeightKey, 16}});
    auto reader = AssetReader::make(asset, bare);
    auto info = reader->output()->source()->info();
    EXPECT_EQ(info->frameRate(), std::nullopt);
    EXPECT_EQ(info->size(), (platform::graphics::Size {32, 16}));
    EXPECT_EQ(info->pixelFormat(), std::nullopt);

    auto track = AssetReader::make(asset, platform::media::AssetReaderTrackOutput::make(asset->tracks().at(0), AssetReader::settings()));
    EXPECT_EQ(track->output()->source()->info()->size(), std::nullopt);
    EXPECT_EQ(track->output()->source()->info()->frameRate(), 10.0);
}

TEST_F(AssetReaderTest, EmptyReadsAreBoundedAndASampleResetsTheCount)
{
    auto composition = StubVideoComposition::make({8, 8}, MediaTime::make(1, 10));
    auto reader = AssetReader::make(CompositionAsset::make(MediaTime::make(10, 1), {videoTrack()}), composition);
    auto output = std::dynamic_pointer_cast<AssetOutput>(reader->output());
    ASSERT_TRUE(output);

    composition->withholdFrames(50);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_FALSE(reader->read());
        EXPECT_EQ(logs.logger->texts("debug").size(), i <= 5 ? 0u : std::size_t(2 * (i - 5))) << i;
    }
    auto lines = logs.logger->texts("debug");
    EXPECT_EQ(lines[0], "Failed to `copyNextSampleBuffer` sample after 6 attempts with reader error: nil");
    EXPECT_EQ(lines[1].rfind("Associated asset reader: <AssetReader: status reading, 1 outputs, <CompositionAsset", 0), 0u);
    EXPECT_TRUE(reader->read());
    EXPECT_EQ(output->failures(), 0);

    composition->withholdFrames(1000);
    for (int i = 1; i <= 100; ++i)
        ASSERT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::reading);
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->state(), Reader::State::failed);
    auto error = errorAs<AssetOutput::Error>(reader->error());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->count(), 101);
    EXPECT_EQ(error->description(), "exceededReadAttempts(count: 101)");
}

TEST_F(AssetReaderTest, ATruncatedMovieEndsFailedWithTheErrorLine)
{
    auto reader = AssetReader::make(assetFixture::truncatedProRes());
    int count = 0;
    while (reader->read())
        ++count;
    EXPECT_LT(count, 60);
    EXPECT_EQ(reader->state(), Reader::State::failed);
    EXPECT_TRUE(errorAs<platform::media::AssetReaderError>(reader->error()));
    auto lines = logs.logger->texts("error");
    ASSERT_EQ(lines.size(), 2u);
    // The file ends inside a sample its index lists: a damaged movie, not a codec fault.
    EXPECT_EQ(lines[0].rfind("platform::media::AssetReader has failed with error: AssetReaderError.damaged: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("    Reader: <AssetReader: status failed"), std::string::npos);
    EXPECT_NE(lines[0].find("    Asset: <URLAsset: "), std::string::npos);
    EXPECT_NE(lines[0].find("    Output: <AssetReaderTrackOutput: "), std::string::npos);
    EXPECT_EQ(lines[1].rfind("AssetReader(size: <w:1280 h:720>, fps: 30.0, length: 2.0s) failed with error: AssetReaderError.damaged", 0), 0u) << lines[1];
}

TEST_F(AssetReaderTest, APlatformFailureAfterTheReaderEndedIsOnlyLogged)
{
    auto composition = std::make_shared<FailingComposition>();
    auto reader = AssetReader::make(CompositionAsset::make(MediaTime::make(1, 1), {videoTrack()}), composition);
    for (int i = 0; i <= 100; ++i)
        reader->read();
    ASSERT_EQ(reader->state(), Reader::State::failed);
    ASSERT_EQ(reader->reader()->status(), platform::media::AssetReader::Status::reading);
    const auto before = logs.logger->texts("error").size();
    composition->fail = true;
    EXPECT_FALSE(reader->readerOutput()->copyNextSampleBuffer());
    EXPECT_EQ(reader->reader()->status(), platform::media::AssetReader::Status::failed);
    auto lines = logs.logger->texts("error");
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back().rfind("platform::media::AssetReader has failed with error: the composition broke    Reader: ", 0), 0u);
    EXPECT_TRUE(errorAs<AssetOutput::Error>(reader->error()));
}

TEST_F(AssetReaderTest, CancelMovesTheReaderAndThePlatformReader)
{
    auto reader = AssetReader::make(assetFixture::proRes720p());
    ASSERT_TRUE(reader->read());
    reader->cancel();
    EXPECT_EQ(reader->state(), Reader::State::cancelled);
    EXPECT_EQ(reader->reader()->status(), platform::media::AssetReader::Status::cancelled);
    EXPECT_FALSE(reader->read());

    auto ready = AssetReader::make(assetFixture::proRes720p());
    ready->cancel();
    EXPECT_EQ(ready->state(), Reader::State::cancelled);
}

}}
