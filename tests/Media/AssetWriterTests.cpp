#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Reader/AssetReader.hpp"
#include "Media/Writer/Writer.Asset.hpp"

#include "Platform/Media/PlatformException.hpp"
#include "Platform/Media/VideoSettings.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using namespace std::chrono_literals;
using media::AssetWriter;
using WriterState = media::Writer::State;
namespace pm = platform::media;

AssetWriter::Configuration configuration(AssetWriter::CodecType codec, std::int64_t width = 320, std::int64_t height = 240,
    std::optional<double> density = std::nullopt, std::optional<std::string> fileType = std::nullopt)
{
    return {media::Configuration::Size::make(width, height), density, std::move(codec), std::move(fileType)};
}

std::optional<AssetWriter::Error::Kind> errorKind(const std::function<void()>& block)
{
    try {
        block();
    } catch (const AssetWriter::Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

media::SampleBufferPtr frame(int k, int width = 320, int height = 240)
{
    return support::makeSample(width, height, k, 60, [k](int x, int y) { return support::gradient(x, y, k); });
}

// Writes frames through the base writer's `write`, waiting while the input is full,
// then stops and waits for the end.
// The waits only guard against a hang: a large frame under ThreadSanitizer on a loaded
// machine takes long to encode.
bool writeAll(const std::shared_ptr<AssetWriter>& writer, int count, int width = 320, int height = 240)
{
    for (int k = 0; k < count; ++k) {
        auto sample = frame(k, width, height);
        while (!writer->write(sample))
            if (writer->state() != WriterState::writing && writer->state() != WriterState::ready)
                return false;
            else if (!support::pumpUntil([&] { return writer->input()->state().isWritable(); }, 120s))
                return false;
    }
    writer->stop();
    return support::pumpUntil([&] { return writer->state() == WriterState::finished; }, 240s);
}

TEST(AssetWriterSettings, FiveKeysAndCompressionPrunedToWhatTheEncoderTakes)
{
    struct Case {
        AssetWriter::CodecType codec;
        std::vector<std::string> kept;
        std::vector<std::string> infoLines;
    };
    const Case cases[] = {
        {AssetWriter::CodecType::h264(), {"AllowFrameReordering", "Quality"}, {}},
        {AssetWriter::CodecType::hevc(), {"AllowFrameReordering", "Quality"},
            {"hvc1-type encoder doesn't support SoftMaxQuantizationParameter property (1) on this hardware, removing it…",
                "hvc1-type encoder doesn't support SoftMinQuantizationParameter property (1) on this hardware, removing it…"}},
        {AssetWriter::CodecType::appleProRes422(), {"RealTime"}, {}},
        {AssetWriter::CodecType::appleProRes4444(), {}, {"ap4h-type encoder doesn't support RealTime property (true) on this hardware, removing it…"}},
        // ProRes 422 HQ has an encoder but no properties of its own.
        {{"apch"}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.codec.rawValue);
        LoggerScope scope;
        auto settings = AssetWriter::outputSettings(configuration(test.codec));
        ASSERT_EQ(settings.size(), 5u);
        EXPECT_EQ(std::any_cast<std::string>(settings.at(pm::AVVideoCodecKey)), test.codec.rawValue);
        EXPECT_EQ(pm::numberValue(settings, pm::AVVideoWidthKey), 320);
        EXPECT_EQ(pm::numberValue(settings, pm::AVVideoHeightKey), 240);
        auto compression = std::any_cast<pm::Dictionary>(settings.at(pm::AVVideoCompressionPropertiesKey));
        std::vector<std::string> kept;
        for (auto& [key, value] : compression)
            kept.push_back(key);
        EXPECT_EQ(kept, test.kept);
        EXPECT_EQ(scope.logger->texts("info"), test.infoLines);
        auto colours = std::any_cast<pm::Dictionary>(settings.at(pm::AVVideoColorPropertiesKey));
        EXPECT_EQ(std::any_cast<std::string>(colours.at(pm::AVVideoColorPrimariesKey)), pm::AVVideoColorPrimaries_ITU_R_709_2);
        EXPECT_EQ(std::any_cast<std::string>(colours.at(pm::AVVideoTransferFunctionKey)), "ITU_R_709_2");
        EXPECT_EQ(std::any_cast<std::string>(colours.at(pm::AVVideoYCbCrMatrixKey)), "ITU_R_709_2");
    }
}

TEST(AssetWriterSettings, QueryFailuresAndFourCharacterCodes)
{
    EXPECT_EQ(errorKind([] { AssetWriter::outputSettings(configuration({"mp4v"})); }), AssetWriter::Error::Kind::unavailableEncoder);
    EXPECT_EQ(errorKind([] { AssetWriter::outputSettings(configuration(AssetWriter::CodecType::hevc(), 1001, 3)); }),
        AssetWriter::Error::Kind::unavailableEncoder);
    try {
        AssetWriter::outputSettings(configuration(AssetWriter::CodecType::h264(), 0, 240));
        ADD_FAILURE();
    } catch (const AssetWriter::Error& error) {
        EXPECT_EQ(error.kind(), AssetWriter::Error::Kind::cannotSanitizeEncoderProperties);
        EXPECT_EQ(error.reason(), "Failed copying supported properties for avc1-type encoder with error code: -12902");
    }

    support::TemporaryDirectory folder;
    const std::string path = folder.file("never.mov");
    EXPECT_EQ(errorKind([&] { AssetWriter::make(path, configuration(AssetWriter::CodecType::hevc(), 1001, 3)); }),
        AssetWriter::Error::Kind::unavailableEncoder);
    EXPECT_FALSE(std::filesystem::exists(path));

    EXPECT_EQ(AssetWriter::fourCharCode("avc1"), 0x61766331u);
    EXPECT_EQ(AssetWriter::fourCharCode("hvc1"), 0x68766331u);
    EXPECT_EQ(AssetWriter::fourCharCode("xxavc1"), 0x61766331u);
    EXPECT_EQ(AssetWriter::fourCharCode(""), 0u);

    EXPECT_TRUE(AssetWriter::isCodecAvailable(configuration(AssetWriter::CodecType::hevc(), 3840, 2160)));
    EXPECT_TRUE(AssetWriter::isCodecAvailable(configuration(AssetWriter::CodecType::h264(), 3840, 2160)));
    EXPECT_FALSE(AssetWriter::isCodecAvailable(configuration(AssetWriter::CodecType::hevc(), 1001, 3)));
    EXPECT_FALSE(AssetWriter::isCodecAvailable(configuration({"mp4v"}, 3840, 2160)));
}

TEST(AssetWriterInputCreation, RetriesOnlyWithoutAPropertyTheEncoderNamed)
{
    // The real platform input refuses RealTime for ProRes 4444: one retry, one line.
    {
        LoggerScope scope;
        pm::Dictionary settings {{pm::AVVideoCodecKey, std::string("ap4h")}, {pm::AVVideoWidthKey, std::int64_t(64)},
            {pm::AVVideoHeightKey, std::int64_t(48)}, {pm::AVVideoCompressionPropertiesKey, pm::Dictionary {{"RealTime", true}}}};
        auto input = AssetWriter::createInput(pm::AVMediaTypeVideo, settings, true, {});
        ASSERT_TRUE(input);
        EXPECT_TRUE(input->expectsMediaDataInRealTime());
        EXPECT_TRUE(std::any_cast<pm::Dictionary>(input->outputSettings()->at(pm::AVVideoCompressionPropertiesKey)).empty());
        EXPECT_EQ(scope.logger->texts("error"), std::vector<std::string> {"Failed to create AVAssetWriterInput for `ap4h` with unsupported "
                                                                           "`RealTime` compression property exception, will attempt to reinitialize without it…"});
    }

    struct Case {
        std::string name;
        std::string exceptionName;
        std::string reason;
    };
    const Case cases[] = {
        {"a property never there", "NSInvalidArgumentException", "Compression property Bitrate is not supported for video codec type avc1"},
        {"another exception", "NSInternalInconsistencyException", "Compression property Quality is not supported for video codec type avc1"},
        {"another codec", "NSInvalidArgumentException", "Compression property Quality is not supported for video codec type hvc1"},
        {"text after the codec", "NSInvalidArgumentException", "Compression property Quality is not supported for video codec type avc1 here"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        int attempts = 0;
        pm::Dictionary settings {{pm::AVVideoCodecKey, std::string("avc1")},
            {pm::AVVideoCompressionPropertiesKey, pm::Dictionary {{"Quality", 0.5}}}};
        try {
            AssetWriter::createInput(pm::AVMediaTypeVideo, settings, true, {}, [&](const std::string&, const pm::Dictionary&) -> std::shared_ptr<pm::AssetWriterInput> {
                ++attempts;
                throw pm::PlatformException(test.exceptionName, test.reason);
            });
            ADD_FAILURE();
        } catch (const pm::PlatformException& exception) {
            EXPECT_EQ(exception.reason(), test.reason);
        }
        EXPECT_EQ(attempts, 1);
    }

    // Removed once: the same complaint again ends the creation.
    int attempts = 0;
    pm::Dictionary settings {{pm::AVVideoCodecKey, std::string("avc1")}, {pm::AVVideoCompressionPropertiesKey, pm::Dictionary {{"Quality", 0.5}}}};
    EXPECT_THROW(AssetWriter::createInput(pm::AVMediaTypeVideo, settings, true, {},
                     [&](const std::string&, const pm::Dictionary&) -> std::shared_ptr<pm::AssetWriterInput> {
                         ++attempts;
                         throw pm::PlatformException("NSInvalidArgumentException", "Compression property Quality is not supported for video codec type avc1");
                     }),
        pm::PlatformException);
    EXPECT_EQ(attempts, 2);

    // A raw value with regular-expression characters matches only itself.
    attempts = 0;
    pm::Dictionary odd {{pm::AVVideoCodecKey, std::string("a.c1")}, {pm::AVVideoCompressionPropertiesKey, pm::Dictionary {{"Quality", 0.5}}}};
    EXPECT_THROW(AssetWriter::createInput(pm::AVMediaTypeVideo, odd, true, {},
                     [&](const std::string&, const pm::Dictionary&) -> std::shared_ptr<pm::AssetWriterInput> {
                         ++attempts;
                         throw pm::PlatformException("NSInvalidArgumentException", "Compression property Quality is not supported for video codec type abc1");
                     }),
        pm::PlatformException);
    EXPECT_EQ(attempts, 1);
}

TEST(AssetWriter, PixelDensityItemOnlyWhenNotOne)
{
    struct Case {
        std::optional<double> density;
        std::int64_t width;
        std::int64_t height;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, 320, 240, std::nullopt},
        {1.0, 320, 240, std::nullopt},
        {2.0, 2880, 1800, R"({"widthPixels":2880,"heightPixels":1800,"widthPoints":1440,"heightPoints":900})"},
        {2.0, 1001, 3, R"({"widthPixels":1001,"heightPixels":3,"widthPoints":501,"heightPoints":2})"},
    };
    support::TemporaryDirectory folder;
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(index);
        const std::string path = folder.file("density" + std::to_string(index++) + ".mov");
        auto writer = AssetWriter::make(path, configuration(AssetWriter::CodecType::appleProRes422(), test.width, test.height, test.density));
        ASSERT_TRUE(writeAll(writer, 1, int(test.width), int(test.height)));
        auto tags = support::probeMovie(path)["format"]["tags"];
        if (!test.expected) {
            EXPECT_FALSE(tags.contains(pm::kPixelDensityMetadataKey));
            continue;
        }
        EXPECT_EQ(tags[pm::kPixelDensityMetadataKey], *test.expected);
        auto track = pm::URLAsset::make(path)->tracks().at(0);
        EXPECT_NEAR(media::pixelDensity(*track).value_or(0), test.width == 1001 ? (1001.0 / 501 + 3.0 / 2) / 2 : 2.0, 1e-9);
    }
}

TEST(AssetWriter, FollowsThePlatformStatus)
{
    support::TemporaryDirectory folder;

    // Cancelled when cancel returns; the input is closed; the file stays.
    {
        auto writer = AssetWriter::make(folder.file("cancel.mov"), configuration(AssetWriter::CodecType::appleProRes422(), 64, 48));
        EXPECT_TRUE(writer->write(frame(0, 64, 48)));
        EXPECT_EQ(writer->state(), WriterState::writing);
        writer->cancel();
        EXPECT_EQ(writer->state(), WriterState::cancelled);
        EXPECT_TRUE(writer->input()->state().isClosed());
        EXPECT_FALSE(writer->write(frame(1, 64, 48)));
        writer.reset();
        EXPECT_TRUE(std::filesystem::exists(folder.file("cancel.mov")));
    }

    // Writing until the platform completes, then finished; a failed status afterwards is logged only.
    {
        auto writer = AssetWriter::make(folder.file("stop.mov"), configuration(AssetWriter::CodecType::appleProRes422(), 64, 48));
        std::vector<WriterState> states;
        std::mutex mutex;
        auto subscription = writer->reactiveState()->signal().observeValues([&](const WriterState& state) {
            std::lock_guard guard(mutex);
            states.push_back(state);
        });
        writer->start();
        writer->stop();
        // The state is stored before it is published: wait for its delivery too.
        EXPECT_TRUE(support::pumpUntil([&] {
            std::lock_guard guard(mutex);
            return writer->state() == WriterState::finished && states.size() >= 2;
        }, 60s));
        LoggerScope scope;
        writer->synchronizeState(pm::AssetWriter::Status::failed);
        EXPECT_EQ(writer->state(), WriterState::finished);
        ASSERT_EQ(scope.logger->texts("error").size(), 1u);
        EXPECT_TRUE(scope.logger->texts("error")[0].starts_with("AVAssetWriter has failed with error: nil    Writer: <AssetWriter: status completed"));
        std::lock_guard guard(mutex);
        EXPECT_EQ(states, (std::vector {WriterState::writing, WriterState::finished}));
        subscription->dispose();
    }

    // A start into a missing folder fails the writer with the platform's error.
    {
        LoggerScope scope;
        auto writer = AssetWriter::make(folder.file("missing/x.mov"), configuration(AssetWriter::CodecType::appleProRes422(), 64, 48));
        writer->start();
        EXPECT_EQ(writer->state(), WriterState::failed);
        EXPECT_NE(media::errorAs<pm::AssetWriterError>(writer->error()), nullptr);
        auto errors = scope.logger->texts("error");
        ASSERT_FALSE(errors.empty());
        EXPECT_TRUE(errors[0].starts_with("AVAssetWriter has failed with error: AssetWriterError.cannotOpen"));
    }
}

TEST(AssetWriter, WritesSamplesEndToEnd)
{
    struct Case {
        AssetWriter::CodecType codec;
        std::optional<std::string> fileType;
        std::string extension;
        std::string codecName;
        std::string tag;
    };
    const Case cases[] = {
        {AssetWriter::CodecType::appleProRes422(), std::nullopt, "mov", "prores", "apcn"},
        {AssetWriter::CodecType::h264(), pm::AVFileTypeMPEG4, "mp4", "h264", "avc1"},
        {AssetWriter::CodecType::hevc(), pm::AVFileTypeQuickTimeMovie, "mov", "hevc", "hvc1"},
    };
    support::TemporaryDirectory folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.codec.rawValue);
        const std::string path = folder.file("movie." + test.extension);
        auto writer = AssetWriter::make(path, configuration(test.codec, 320, 240, std::nullopt, test.fileType));
        EXPECT_EQ(writer->url(), path);
        ASSERT_TRUE(writeAll(writer, 60));

        auto probe = support::probeMovie(path);
        auto stream = probe["streams"][0];
        EXPECT_EQ(stream["codec_name"], test.codecName);
        EXPECT_EQ(stream["codec_tag_string"], test.tag);
        EXPECT_EQ(stream["nb_read_frames"], "60");
        EXPECT_EQ(stream["color_primaries"], "bt709");
        EXPECT_EQ(stream["color_transfer"], "bt709");
        EXPECT_EQ(stream["color_space"], "bt709");
        ASSERT_EQ(probe["frames"].size(), 60u);
        for (std::size_t k = 0; k < 60; ++k)
            EXPECT_NEAR(std::stod(probe["frames"][k]["pts_time"].get<std::string>()), double(k) / 60, 1.0 / 90000 + 1e-9) << k;

        auto reader = media::AssetReader::make(std::filesystem::path(path));
        int frames = 0;
        while (auto sample = reader->read()) {
            EXPECT_EQ(sample->imageBuffer()->width(), 320);
            EXPECT_EQ(sample->imageBuffer()->height(), 240);
            ++frames;
        }
        EXPECT_EQ(frames, 60);
    }
}

}}
