#include "Media/Writer/Writer.Asset.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Writer/Input.hpp"

#include "Platform/Media/PlatformException.hpp"
#include "Platform/Media/VideoSettings.hpp"

#include <cmath>
#include <regex>

namespace media {

namespace pm = platform::media;

namespace {

// Regular-expression characters of a raw value match themselves.
std::string escapedForRegex(const std::string& text)
{
    static const std::string special = R"(\^$.|?*+()[]{}/-)";
    std::string escaped;
    for (char character : text) {
        if (special.find(character) != std::string::npos)
            escaped.push_back('\\');
        escaped.push_back(character);
    }
    return escaped;
}

// The compression property an invalid-argument exception complains about.
std::optional<std::string> unsupportedCompressionProperty(const std::exception_ptr& error, const std::string& codec)
{
    const sturdel::Error* platformError = errorAs<sturdel::Error>(error);
    if (!platformError || platformError->domain() != pm::NSInvalidArgumentException)
        return std::nullopt;
    std::regex pattern;
    try {
        pattern = std::regex("Compression property (.+) is not supported for video codec type " + escapedForRegex(codec) + "$");
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
    const std::string reason = platformError->description();
    std::smatch match;
    if (!std::regex_search(reason, match, pattern) || !match[match.size() - 1].matched)
        return std::nullopt;
    return match[match.size() - 1].str();
}

std::string replacingEscapedNewlines(std::string text)
{
    for (std::size_t position = 0; (position = text.find("\\n", position)) != std::string::npos; ++position)
        text.replace(position, 2, "\n");
    return text;
}

// The input of the movie writer: opens with the platform input's readiness, follows
// its changes while open, closes by marking it finished.
class AssetInput final : public Input {
public:
    static std::shared_ptr<AssetInput> make(std::shared_ptr<pm::AssetWriterInput> input)
    {
        auto assetInput = std::shared_ptr<AssetInput>(new AssetInput(std::move(input)));
        std::weak_ptr<AssetInput> weakInput = assetInput;
        auto& mediator = *assetInput->mediator();
        mediator.open = [weakInput] {
            if (auto self = weakInput.lock(); self && self->mediator()->state)
                self->mediator()->state(State::open(self->m_input->isReadyForMoreMediaData()));
        };
        mediator.close = [weakInput] {
            if (auto self = weakInput.lock()) {
                self->m_input->markAsFinished();
                if (self->mediator()->state)
                    self->mediator()->state(State::closed());
            }
        };
        mediator.write = [weakInput](const SampleBufferPtr& sample) {
            auto self = weakInput.lock();
            return self && self->m_input->append(sample);
        };
        // Readiness turns true again only once the queue has drained to half; the
        // queue takes a sample whenever it has room, and so does this input.
        mediator.room = [weakInput]() -> std::int64_t {
            auto self = weakInput.lock();
            return self ? std::int64_t(self->m_input->room()) : 0;
        };
        assetInput->m_harkline = assetInput->m_input->observeReadiness([weakInput](bool isWritable) {
            if (auto self = weakInput.lock())
                self->synchronize(isWritable);
        });
        return assetInput;
    }

    std::string typeName() const override { return "AssetInput"; }

private:
    explicit AssetInput(std::shared_ptr<pm::AssetWriterInput> input) : Input(Mediator::make()), m_input(std::move(input)) { }

    void synchronize(bool isWritable)
    {
        // Applied under the writer's lock by the base input; dropped unless open.
        mediator()->run([&] {
            if (state().isOpen() && mediator()->state)
                mediator()->state(State::open(isWritable));
        });
    }

    std::shared_ptr<pm::AssetWriterInput> m_input;
    pm::AssetWriterInput::Observation m_harkline;
};

}

struct AssetWriter::Parts {
    std::shared_ptr<Writer::Mediator> mediator;
    std::shared_ptr<Input> input;
    std::filesystem::path url;
    Configuration configuration;
    std::shared_ptr<pm::AssetWriter> writer;
    std::shared_ptr<PlatformInput> writerInput;
};

std::string AssetWriter::Error::description() const
{
    switch (m_kind) {
    case Kind::cannotSanitizeEncoderProperties:
        return "cannotSanitizeEncoderProperties(reason: \"" + m_reason + "\")";
    case Kind::cannotCreateInput:
        return "cannotCreateInput(reason: " + describeError(m_underlying) + ")";
    case Kind::unavailableEncoder:
        return "unavailableEncoder";
    }
    return "unknown";
}

std::string AssetWriter::statusText(pm::AssetWriter::Status status)
{
    return std::string(pm::AssetWriter::name(status));
}

pm::MetadataItem AssetWriter::pixelDensityItem(const media::Configuration::Size& size, double scale)
{
    // std::round rounds halves away from zero: 1001 pixels at 2.0 are 501 points.
    pm::Dictionary value {
        {"widthPixels", std::int64_t(size.width)},
        {"widthPoints", std::int64_t(std::round(double(size.width) / scale))},
        {"heightPixels", std::int64_t(size.height)},
        {"heightPoints", std::int64_t(std::round(double(size.height) / scale))},
    };
    return {pm::AVMetadataKeySpaceQuickTimeMetadata, pm::kPixelDensityMetadataKey, pm::kPixelDensityDataType, std::move(value)};
}

std::shared_ptr<pm::AssetWriterInput> AssetWriter::createInput(const std::string& mediaType, Dictionary outputSettings,
    bool expectsMediaDataInRealTime, std::vector<pm::MetadataItem> metadata, const InputFactory& factory)
{
    for (;;) {
        std::exception_ptr error;
        try {
            auto input = factory ? factory(mediaType, outputSettings) : PlatformInput::make(mediaType, outputSettings);
            input->setExpectsMediaDataInRealTime(expectsMediaDataInRealTime);
            auto items = metadata;
            for (auto& item : input->metadata())
                items.push_back(item);
            input->setMetadata(std::move(items));
            return input;
        } catch (...) {
            error = std::current_exception();
        }
        auto codecEntry = outputSettings.find(pm::AVVideoCodecKey);
        const std::string* codec = codecEntry == outputSettings.end() ? nullptr : std::any_cast<std::string>(&codecEntry->second);
        if (!codec)
            std::rethrow_exception(error);
        auto property = unsupportedCompressionProperty(error, *codec);
        if (!property)
            std::rethrow_exception(error);
        auto compressionEntry = outputSettings.find(pm::AVVideoCompressionPropertiesKey);
        auto* compression = compressionEntry == outputSettings.end() ? nullptr : std::any_cast<Dictionary>(&compressionEntry->second);
        if (!compression || compression->erase(*property) == 0)
            std::rethrow_exception(error);
        logError([&] {
            return "Failed to create AVAssetWriterInput for `" + *codec + "` with unsupported `" + *property
                + "` compression property exception, will attempt to reinitialize without it…";
        });
    }
}

std::shared_ptr<AssetWriter> AssetWriter::make(std::filesystem::path url, const Configuration& configuration)
{
    auto mediator = Writer::Mediator::make();
    const Dictionary settings = outputSettings(configuration);

    std::shared_ptr<PlatformInput> writerInput;
    try {
        writerInput = createInput(pm::AVMediaTypeVideo, settings, true, {});
    } catch (...) {
        throw Error::cannotCreateInput(std::current_exception());
    }
    if (configuration.pixelDensity && *configuration.pixelDensity != 1.0) {
        auto items = writerInput->metadata();
        items.push_back(pixelDensityItem(configuration.size, *configuration.pixelDensity));
        writerInput->setMetadata(std::move(items));
    }

    const std::string fileType = configuration.fileType.value_or(pm::AVFileTypeQuickTimeMovie);
    auto writer = pm::AssetWriter::make(url, fileType);
    // Fragments keep a recording cut short by a crash readable up to its last second.
    // Only for ProRes, whose frames are never reordered: FFmpeg's QuickTime muxer
    // mistimes reordered frames (H.264, HEVC) at fragment boundaries.
    const bool isProRes = configuration.codec.rawValue.size() == 4 && configuration.codec.rawValue.starts_with("ap");
    if (configuration.fragmented && fileType == pm::AVFileTypeQuickTimeMovie && isProRes)
        writer->setMovieFragmentInterval(pm::MediaTime::make(1, 1));
    if (!writer->canAddInput(writerInput))
        throw AVAssetWriterError::cannotAddInput(writerInput->debugDescription());
    writer->addInput(writerInput);

    Parts parts {mediator, AssetInput::make(writerInput), std::move(url), configuration, writer, writerInput};
    return makeWriter<AssetWriter>(
        [](const std::shared_ptr<AssetWriter>& self) {
            std::weak_ptr<AssetWriter> weakSelf = self;
            self->mediator()->start = [weakSelf] {
                if (auto strong = weakSelf.lock())
                    strong->startWriting();
            };
            self->mediator()->stop = [weakSelf] {
                if (auto strong = weakSelf.lock())
                    strong->stopWriting();
            };
            self->mediator()->cancel = [weakSelf] {
                if (auto strong = weakSelf.lock())
                    strong->cancelWriting();
            };
            // The platform writer is held by the writer; the handler holds the writer weakly.
            self->m_harkline = self->m_writer->observeStatus([weakSelf, writer = self->m_writer.get()] {
                if (auto strong = weakSelf.lock())
                    strong->synchronizeState(writer->status());
            });
            self->synchronizeState(self->m_writer->status());
        },
        std::move(parts));
}

AssetWriter::AssetWriter(const Making& making, Parts parts)
    : Writer(making, std::move(parts.mediator), std::move(parts.input))
    , m_url(std::move(parts.url))
    , m_configuration(std::move(parts.configuration))
    , m_writer(std::move(parts.writer))
    , m_writerInput(std::move(parts.writerInput))
{
}

AssetWriter::~AssetWriter() = default;

void AssetWriter::startWriting()
{
    // A failed start has reported itself through the status; no session follows it.
    if (m_writer->startWriting())
        m_writer->startSession(pm::MediaTime::zero());
}

void AssetWriter::stopWriting()
{
    m_writer->finishWriting([] { });
}

void AssetWriter::cancelWriting()
{
    m_writer->cancelWriting();
}

void AssetWriter::synchronizeState(pm::AssetWriter::Status status)
{
    using Status = pm::AssetWriter::Status;
    if (status == Status::failed) {
        logError([&] {
            return "AVAssetWriter has failed with error: " + describeError(m_writer->error())
                + "    Writer: " + replacingEscapedNewlines(m_writer->debugDescription())
                + "    Input: " + replacingEscapedNewlines(m_writerInput->debugDescription());
        });
    }
    if (!mediator()->state)
        return;
    const State current = state();
    switch (status) {
    case Status::writing:
        if (current == State::ready)
            mediator()->state(State::writing, nullptr);
        break;
    case Status::completed:
        if (current == State::writing)
            mediator()->state(State::finished, nullptr);
        break;
    case Status::failed:
        if (current == State::ready || current == State::writing)
            mediator()->state(State::failed, m_writer->error());
        break;
    case Status::cancelled:
        if (current == State::ready || current == State::writing)
            mediator()->state(State::cancelled, nullptr);
        break;
    case Status::unknown:
        break;
    }
}

}
