#include "Media/Reader/AssetReader.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"

#include <charconv>
#include <typeinfo>

namespace media {

using platform::media::AssetReaderOutput;
using platform::media::AssetReaderTrackOutput;
using platform::media::AssetReaderVideoCompositionOutput;
using platform::media::Dictionary;
using platform::media::MediaType;
using PlatformReader = platform::media::AssetReader;

namespace {

// Debug texts written into log lines show their line breaks.
std::string withLineFeeds(std::string text)
{
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

// Doubles as the logs print them: the shortest exact text, with ".0" on whole numbers.
std::string decimal(double value)
{
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

// An integer value of a settings dictionary (any integral type, not bool).
std::optional<std::int64_t> integerValue(const std::optional<Dictionary>& settings, const std::string& key)
{
    if (!settings)
        return std::nullopt;
    auto found = settings->find(key);
    if (found == settings->end())
        return std::nullopt;
    const std::any& value = found->second;
    if (auto* v = std::any_cast<int>(&value))
        return *v;
    if (auto* v = std::any_cast<long>(&value))
        return *v;
    if (auto* v = std::any_cast<long long>(&value))
        return *v;
    if (auto* v = std::any_cast<unsigned>(&value))
        return *v;
    if (auto* v = std::any_cast<unsigned long>(&value))
        return std::int64_t(*v);
    return std::nullopt;
}

std::optional<platform::graphics::Size> settingsSize(const std::optional<Dictionary>& settings)
{
    auto width = integerValue(settings, platform::media::kCVPixelBufferWidthKey);
    auto height = integerValue(settings, platform::media::kCVPixelBufferHeightKey);
    if (!width || !height)
        return std::nullopt;
    return platform::graphics::Size {double(*width), double(*height)};
}

std::optional<std::uint32_t> settingsPixelFormat(const std::optional<Dictionary>& settings)
{
    auto value = integerValue(settings, platform::media::kCVPixelBufferPixelFormatTypeKey);
    if (!value || *value < 0 || *value > std::int64_t(UINT32_MAX))
        return std::nullopt;
    return std::uint32_t(*value);
}

class AssetReaderInfo final : public Info<platform::media::Asset>, public ReaderSourceInfo {
public:
    using Info::Info;
    platform::media::MediaTime duration() const override { return base()->duration(); }
};

class AssetTrackOutputInfo final : public Info<AssetReaderTrackOutput>, public OutputSourceInfo {
public:
    using Info::Info;
    std::optional<platform::graphics::Size> size() const override
    {
        if (auto size = settingsSize(base()->outputSettings()))
            return size;
        const auto natural = base()->track()->naturalSize();
        if (natural.width == 0 && natural.height == 0)
            return std::nullopt;
        return platform::graphics::Size {natural.width, natural.height};
    }
    std::optional<double> frameRate() const override { return double(base()->track()->nominalFrameRate()); }
    std::optional<std::uint32_t> pixelFormat() const override { return settingsPixelFormat(base()->outputSettings()); }
    std::optional<double> pixelDensity() const override { return media::pixelDensity(*base()->track()); }
};

class AssetVideoCompositionOutputInfo final : public Info<AssetReaderVideoCompositionOutput>, public OutputSourceInfo {
public:
    using Info::Info;
    std::optional<platform::graphics::Size> size() const override
    {
        if (auto size = settingsSize(base()->videoSettings()))
            return size;
        const auto& composition = base()->videoComposition();
        if (!composition)
            return std::nullopt;
        const auto render = composition->renderSize();
        if (render.width == 0 && render.height == 0)
            return std::nullopt;
        return platform::graphics::Size {render.width, render.height};
    }
    std::optional<double> frameRate() const override
    {
        const auto& composition = base()->videoComposition();
        if (!composition)
            return std::nullopt;
        return 1.0 / composition->frameDuration().seconds();
    }
    std::optional<std::uint32_t> pixelFormat() const override { return settingsPixelFormat(base()->videoSettings()); }
    std::optional<double> pixelDensity() const override { return std::nullopt; }
};

}

std::string AVAssetError::description() const
{
    return "cannotFindTrack(mediaType: " + std::string(platform::media::mediaTypeName(m_mediaType)) + ")";
}

std::string AVAssetReaderError::description() const
{
    return "cannotAddOutput(" + (m_output ? m_output->debugDescription() : std::string("nil")) + ")";
}

std::string AssetReader::Error::description() const
{
    return "unsupportedOutput(" + (m_output ? m_output->debugDescription() : std::string("nil")) + ")";
}

// --- Output

AssetOutput::AssetOutput(std::shared_ptr<PlatformReader> assetReader, std::shared_ptr<AssetReaderOutput> assetReaderOutput,
    std::shared_ptr<const OutputSourceInfo> info)
    : Output(Mediator::make(), Source::make(std::move(info)))
    , m_assetReader(std::move(assetReader))
    , m_assetReaderOutput(std::move(assetReaderOutput))
{
}

std::shared_ptr<AssetOutput> AssetOutput::make(std::shared_ptr<PlatformReader> assetReader, std::shared_ptr<AssetReaderOutput> assetReaderOutput,
    std::shared_ptr<const OutputSourceInfo> info)
{
    auto output = std::shared_ptr<AssetOutput>(new AssetOutput(std::move(assetReader), std::move(assetReaderOutput), std::move(info)));
    output->initialize();
    std::weak_ptr<AssetOutput> weakOutput = output;
    output->mediator()->read = [weakOutput]() -> SampleBufferPtr {
        auto self = weakOutput.lock();
        return self ? self->readSample() : nullptr;
    };
    return output;
}

SampleBufferPtr AssetOutput::readSample()
{
    auto sample = m_assetReaderOutput->copyNextSampleBuffer();
    if (sample)
        m_failures.set(0);
    else
        m_failures.set(m_failures.get() + 1);
    const long failures = m_failures.get();
    if (failures > 5) {
        logDebug([&] {
            return "Failed to `copyNextSampleBuffer` sample after " + std::to_string(failures)
                + " attempts with reader error: " + describeError(m_assetReader->error());
        });
        logDebug([&] { return "Associated asset reader: " + withLineFeeds(m_assetReader->debugDescription()); });
    }
    if (failures > 100)
        throw Error::exceededReadAttempts(failures);
    return sample;
}

// --- Reader

const Dictionary& AssetReader::settings()
{
    static const Dictionary value {
        {platform::media::kCVPixelBufferPixelFormatTypeKey, std::uint32_t(platform::media::kCVPixelFormatType_32ARGB)},
        {platform::media::kCVPixelBufferOpenGLCompatibilityKey, true},
        {platform::media::kCVPixelBufferMetalCompatibilityKey, true},
    };
    return value;
}

AssetReader::AssetReader(std::shared_ptr<Reader::Mediator> mediator, std::shared_ptr<ReaderSource> source, std::shared_ptr<Output> output,
    std::shared_ptr<PlatformReader> reader, std::shared_ptr<platform::media::Asset> asset, std::shared_ptr<AssetReaderOutput> readerOutput)
    : Reader(std::move(mediator), std::move(source), std::move(output))
    , m_reader(std::move(reader))
    , m_readerAsset(std::move(asset))
    , m_readerOutput(std::move(readerOutput))
{
}

std::shared_ptr<AssetReader> AssetReader::make(std::shared_ptr<platform::media::Asset> asset, std::shared_ptr<AssetReaderOutput> output)
{
    auto mediator = Reader::Mediator::make();
    auto reader = PlatformReader::make(asset);
    if (!reader->canAddOutput(output))
        throw AVAssetReaderError::cannotAddOutput(output);
    reader->addOutput(output);

    std::shared_ptr<AssetOutput> assetOutput;
    if (auto track = std::dynamic_pointer_cast<AssetReaderTrackOutput>(output))
        assetOutput = AssetOutput::make(reader, output, std::make_shared<AssetTrackOutputInfo>(track));
    else if (auto composition = std::dynamic_pointer_cast<AssetReaderVideoCompositionOutput>(output))
        assetOutput = AssetOutput::make(reader, output, std::make_shared<AssetVideoCompositionOutputInfo>(composition));
    else
        throw Error::unsupportedOutput(output);

    auto source = Reader::Source::make(std::make_shared<AssetReaderInfo>(asset));
    auto self = std::shared_ptr<AssetReader>(new AssetReader(mediator, std::move(source), assetOutput, reader, asset, output));
    self->initialize();
    std::weak_ptr<AssetReader> weakSelf = self;
    mediator->start = [weakSelf] {
        if (auto strong = weakSelf.lock())
            strong->startReading();
    };
    mediator->cancel = [weakSelf] {
        if (auto strong = weakSelf.lock())
            strong->cancelReading();
    };
    self->m_statusObservation = reader->observeStatus([weakSelf] {
        if (auto strong = weakSelf.lock())
            strong->synchronizeState(strong->m_reader->status());
    });
    self->synchronizeState(reader->status());
    return self;
}

std::shared_ptr<AssetReader> AssetReader::make(std::shared_ptr<platform::media::Asset> asset)
{
    auto tracks = asset->tracksWithMediaType(MediaType::video);
    if (tracks.empty())
        throw AVAssetError::cannotFindTrack(MediaType::video);
    auto output = AssetReaderTrackOutput::make(tracks.front(), settings());
    return make(std::move(asset), std::move(output));
}

std::shared_ptr<AssetReader> AssetReader::make(std::shared_ptr<platform::media::Asset> asset,
    std::shared_ptr<platform::media::VideoComposition> videoComposition)
{
    auto tracks = asset->tracksWithMediaType(MediaType::video);
    if (tracks.empty())
        throw AVAssetError::cannotFindTrack(MediaType::video);
    auto output = AssetReaderVideoCompositionOutput::make(std::move(tracks), settings());
    output->setVideoComposition(std::move(videoComposition));
    return make(std::move(asset), std::move(output));
}

std::shared_ptr<AssetReader> AssetReader::make(const std::filesystem::path& url)
{
    return make(platform::media::URLAsset::make(url));
}

std::optional<std::filesystem::path> AssetReader::url() const
{
    if (auto asset = std::dynamic_pointer_cast<platform::media::URLAsset>(m_readerAsset))
        return asset->url();
    return std::nullopt;
}

void AssetReader::startReading()
{
    // The result shows as the status, which the observation reports.
    m_reader->startReading();
}

void AssetReader::cancelReading()
{
    m_reader->cancelReading();
}

void AssetReader::synchronizeState(PlatformReader::Status status)
{
    using Status = PlatformReader::Status;
    if (status == Status::failed) {
        logError([&] {
            return "platform::media::AssetReader has failed with error: " + describeError(m_reader->error())
                + "    Reader: " + withLineFeeds(m_reader->debugDescription()) + "    Asset: " + withLineFeeds(m_readerAsset->debugDescription())
                + "    Output: " + withLineFeeds(m_readerOutput->debugDescription());
        });
    }
    if (!mediator()->state)
        return;
    const State current = state();
    switch (status) {
    case Status::reading:
        if (current == State::ready)
            mediator()->state(State::reading, nullptr);
        break;
    case Status::completed:
        if (current == State::reading)
            mediator()->state(State::finished, nullptr);
        break;
    case Status::failed:
        if (isCancellable(current))
            mediator()->state(State::failed, m_reader->error());
        break;
    case Status::cancelled:
        if (isCancellable(current))
            mediator()->state(State::cancelled, nullptr);
        break;
    case Status::unknown:
        break;
    }
}

std::optional<double> pixelDensity(const platform::media::AssetTrack& track)
{
    const platform::media::MetadataItem* found = nullptr;
    for (const auto& item : track.metadata()) {
        if (item.keySpace == platform::media::AVMetadataKeySpaceQuickTimeMetadata && item.key == platform::media::kPixelDensityMetadataKey
            && item.dataType == platform::media::kPixelDensityDataType) {
            found = &item;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    const auto* dictionary = std::any_cast<Dictionary>(&found->value);
    if (!dictionary)
        return std::nullopt;
    auto widthPixels = platform::media::numberValue(*dictionary, "widthPixels");
    auto heightPixels = platform::media::numberValue(*dictionary, "heightPixels");
    auto widthPoints = platform::media::numberValue(*dictionary, "widthPoints");
    auto heightPoints = platform::media::numberValue(*dictionary, "heightPoints");
    if (!widthPixels || !heightPixels || !widthPoints || !heightPoints)
        return std::nullopt;
    const double horizontal = *widthPixels / *widthPoints;
    const double vertical = *heightPixels / *heightPoints;
    if (horizontal != vertical) {
        logWarning([&] {
            return track.debugDescription() + " horizontal (" + decimal(horizontal) + ") and vertical (" + decimal(vertical)
                + ") pixel density don't match.";
        });
    }
    return (horizontal + vertical) / 2;
}

}
