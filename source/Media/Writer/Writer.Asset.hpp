#pragma once

#include "Media/Configuration.hpp"
#include "Media/Writer/URLWriter.hpp"
#include "Media/Writer/Writer.hpp"

#include "Platform/Media/AssetWriter.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Sturdel/Error.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace media {

// The platform writer refused the input.
class AVAssetWriterError final : public sturdel::Error {
public:
    static AVAssetWriterError cannotAddInput(std::string inputDescription) { return AVAssetWriterError(std::move(inputDescription)); }
    const std::string& inputDescription() const { return m_inputDescription; }
    std::string description() const override { return "cannotAddInput(" + m_inputDescription + ")"; }
    std::string domain() const override { return "Media.AVAssetWriter.Error"; }
    std::int64_t code() const override { return 0; }

private:
    explicit AVAssetWriterError(std::string inputDescription) : m_inputDescription(std::move(inputDescription)) { }
    std::string m_inputDescription;
};

// The movie writer: every recording, movie export and import is written through it,
// over the platform asset writer with one video input. It keeps no state of its own:
// start, stop and cancel become calls on the platform writer, whose status changes
// are reported into the base writer's state machine. It never deletes, moves or
// renames its file.
//
// Threads: as `Writer`. Status reports arrive on the thread that changes the
// platform status (the caller inside start and cancel, the encoding thread for the
// end); readiness reports on the encoding thread.
class AssetWriter final : public Writer, public URLWriter {
public:
    // A codec type by its raw value ("avc1", "hvc1", "apcn", "ap4h", or any other).
    struct CodecType {
        std::string rawValue;

        static CodecType h264() { return {"avc1"}; }
        static CodecType hevc() { return {"hvc1"}; }
        static CodecType appleProRes422() { return {"apcn"}; }
        static CodecType appleProRes4444() { return {"ap4h"}; }
        friend bool operator==(const CodecType&, const CodecType&) = default;
    };

    struct Configuration {
        media::Configuration::Size size;
        // Pixels per point of the source; written as the pixel-density item unless exactly 1.
        std::optional<double> pixelDensity;
        CodecType codec;
        // Absent: QuickTime movie.
        std::optional<std::string> fileType;
        // Recordings only: a ProRes QuickTime movie in fragments of about a second stays
        // readable up to its last fragment when a crash cuts it short. Everything else
        // is written whole, its index at the front.
        bool fragmented = false;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotSanitizeEncoderProperties, cannotCreateInput, unavailableEncoder };
        static Error cannotSanitizeEncoderProperties(std::string reason) { return Error(Kind::cannotSanitizeEncoderProperties, std::move(reason), nullptr); }
        static Error cannotCreateInput(std::exception_ptr reason) { return Error(Kind::cannotCreateInput, {}, std::move(reason)); }
        static Error unavailableEncoder() { return Error(Kind::unavailableEncoder, {}, nullptr); }

        Kind kind() const { return m_kind; }
        const std::string& reason() const { return m_reason; }
        const std::exception_ptr& underlyingError() const { return m_underlying; }

        std::string description() const override;
        std::string domain() const override { return "Media.AssetWriter.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, std::string reason, std::exception_ptr underlying)
            : m_kind(kind), m_reason(std::move(reason)), m_underlying(std::move(underlying)) { }
        Kind m_kind;
        std::string m_reason;
        std::exception_ptr m_underlying;
    };

    using Dictionary = platform::media::Dictionary;
    using PlatformInput = platform::media::AssetWriterInput;
    using InputFactory = std::function<std::shared_ptr<PlatformInput>(const std::string& mediaType, const Dictionary& outputSettings)>;

    // Throws the settings' errors, `cannotCreateInput`, the platform writer's error
    // or `AVAssetWriterError`; nothing is created on disk before the writer starts.
    static std::shared_ptr<AssetWriter> make(std::filesystem::path url, const Configuration& configuration);
    ~AssetWriter() override;

    std::string typeName() const override { return "AssetWriter"; }
    const std::filesystem::path& url() const override { return m_url; }
    const Configuration& configuration() const { return m_configuration; }
    // The platform writer's input (tests hold its encoding to fill its queue).
    const std::shared_ptr<PlatformInput>& platformInput() const { return m_writerInput; }

    // "unknown", "writing", "completed", "failed", "cancelled".
    static std::string statusText(platform::media::AssetWriter::Status status);

    // Encoder settings: the five output-setting keys, with compression properties
    // pruned to what the encoder takes at the configured size.
    static Dictionary outputSettings(const Configuration& configuration);
    static Dictionary compressionProperties(const Configuration& configuration);
    static Dictionary colorProperties(const Configuration& configuration);
    static Dictionary sanitizeCompressionProperties(const Configuration& configuration, const Dictionary& properties);
    // Whether the codec's encoder opens at the configured size and takes a quality.
    static bool isCodecAvailable(const Configuration& configuration);
    // The last four bytes of the raw value, big-endian: "avc1" is 0x61766331.
    static std::uint32_t fourCharCode(const std::string& rawValue);

    // Makes the platform input (through `factory`, the platform's own when empty);
    // an invalid-argument exception naming a compression property of the settings'
    // codec removes that property and tries again. Throws the last error otherwise.
    static std::shared_ptr<PlatformInput> createInput(const std::string& mediaType, Dictionary outputSettings,
        bool expectsMediaDataInRealTime, std::vector<platform::media::MetadataItem> metadata, const InputFactory& factory = {});

    // The pixel-density item for a picture of `size` at `scale` pixels per point.
    static platform::media::MetadataItem pixelDensityItem(const media::Configuration::Size& size, double scale);

    // Reports a platform status into the base writer, as the status observation
    // does on every change (a failed status is logged whatever the base state).
    void synchronizeState(platform::media::AssetWriter::Status status);

    struct Parts;
    AssetWriter(const Making&, Parts parts);

private:
    void startWriting();
    void stopWriting();
    void cancelWriting();

    std::filesystem::path m_url;
    Configuration m_configuration;
    std::shared_ptr<platform::media::AssetWriter> m_writer;
    std::shared_ptr<PlatformInput> m_writerInput;
    platform::media::AssetWriter::Observation m_harkline;
};

}
