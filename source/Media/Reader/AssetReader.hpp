#pragma once

#include "Media/Info.hpp"
#include "Media/Reader/GIFReader.Frames.hpp"
#include "Media/Reader/Output.hpp"
#include "Media/Reader/Reader.hpp"

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/AssetVideoComposition.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace media {

// The media library's error for the platform asset.
class AVAssetError final : public sturdel::Error {
public:
    enum class Kind { cannotFindTrack };
    static AVAssetError cannotFindTrack(platform::media::MediaType mediaType) { return AVAssetError(mediaType); }
    Kind kind() const { return Kind::cannotFindTrack; }
    platform::media::MediaType mediaType() const { return m_mediaType; }
    // "cannotFindTrack(mediaType: vide)"
    std::string description() const override;
    std::string domain() const override { return "Media.AVAsset.Error"; }
    std::int64_t code() const override { return 0; }
    friend bool operator==(const AVAssetError& a, const AVAssetError& b) { return a.m_mediaType == b.m_mediaType; }

private:
    explicit AVAssetError(platform::media::MediaType mediaType) : m_mediaType(mediaType) { }
    platform::media::MediaType m_mediaType;
};

// The media library's error for the platform reader.
class AVAssetReaderError final : public sturdel::Error {
public:
    enum class Kind { cannotAddOutput };
    static AVAssetReaderError cannotAddOutput(std::shared_ptr<platform::media::AssetReaderOutput> output) { return AVAssetReaderError(std::move(output)); }
    Kind kind() const { return Kind::cannotAddOutput; }
    const std::shared_ptr<platform::media::AssetReaderOutput>& output() const { return m_output; }
    std::string description() const override;
    std::string domain() const override { return "Media.AVAssetReader.Error"; }
    std::int64_t code() const override { return 0; }

private:
    explicit AVAssetReaderError(std::shared_ptr<platform::media::AssetReaderOutput> output) : m_output(std::move(output)) { }
    std::shared_ptr<platform::media::AssetReaderOutput> m_output;
};

struct AssetOutputTag {
    static constexpr const char* domain = "Media.AssetOutput.Error";
};

// The output of an asset reader: one platform read per call, and a bound on the
// reads in a row that give nothing. Threads: reads run under the reader's mediator lock.
class AssetOutput final : public Output {
public:
    using Error = frames::ReadAttemptsError<AssetOutputTag>;

    static std::shared_ptr<AssetOutput> make(std::shared_ptr<platform::media::AssetReader> assetReader,
        std::shared_ptr<platform::media::AssetReaderOutput> assetReaderOutput, std::shared_ptr<const OutputSourceInfo> info);

    SampleBufferPtr readSample();
    long failures() const { return m_failures.get(); }

private:
    AssetOutput(std::shared_ptr<platform::media::AssetReader> assetReader, std::shared_ptr<platform::media::AssetReaderOutput> assetReaderOutput,
        std::shared_ptr<const OutputSourceInfo> info);

    std::shared_ptr<platform::media::AssetReader> m_assetReader;
    std::shared_ptr<platform::media::AssetReaderOutput> m_assetReaderOutput;
    sturdel::Atomic<long> m_failures {0};
};

// The reader over the platform's asset reader: video frames of a movie file or of a
// composition, one 32ARGB sample per frame. Its states follow the platform reader's
// status, observed synchronously on whichever thread changes it.
// Threads: as `Reader`; owns no thread.
class AssetReader final : public Reader {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { unsupportedOutput };
        static Error unsupportedOutput(std::shared_ptr<platform::media::AssetReaderOutput> output) { return Error(std::move(output)); }
        Kind kind() const { return Kind::unsupportedOutput; }
        const std::shared_ptr<platform::media::AssetReaderOutput>& output() const { return m_output; }
        std::string description() const override;
        std::string domain() const override { return "Media.AssetReader.Error"; }
        std::int64_t code() const override { return 0; }

    private:
        explicit Error(std::shared_ptr<platform::media::AssetReaderOutput> output) : m_output(std::move(output)) { }
        std::shared_ptr<platform::media::AssetReaderOutput> m_output;
    };

    // Over one output the platform reader accepts: a track output or a video-composition output.
    static std::shared_ptr<AssetReader> make(std::shared_ptr<platform::media::Asset> asset,
        std::shared_ptr<platform::media::AssetReaderOutput> output);
    // Over the asset's first video track; `cannotFindTrack(video)` without one.
    static std::shared_ptr<AssetReader> make(std::shared_ptr<platform::media::Asset> asset);
    // Over all video tracks drawn by the composition; `cannotFindTrack(video)` without any.
    static std::shared_ptr<AssetReader> make(std::shared_ptr<platform::media::Asset> asset,
        std::shared_ptr<platform::media::VideoComposition> videoComposition);
    // Over the file's first video track.
    static std::shared_ptr<AssetReader> make(const std::filesystem::path& url);

    // The output settings of every output made here: 32ARGB, OpenGL and Metal compatible.
    static const platform::media::Dictionary& settings();

    std::string typeName() const override { return "AssetReader"; }
    // The file of a URL asset; nothing for a composition.
    std::optional<std::filesystem::path> url() const;

    const std::shared_ptr<platform::media::AssetReader>& reader() const { return m_reader; }
    const std::shared_ptr<platform::media::Asset>& readerAsset() const { return m_readerAsset; }
    const std::shared_ptr<platform::media::AssetReaderOutput>& readerOutput() const { return m_readerOutput; }

private:
    AssetReader(std::shared_ptr<Reader::Mediator> mediator, std::shared_ptr<ReaderSource> source, std::shared_ptr<Output> output,
        std::shared_ptr<platform::media::AssetReader> reader, std::shared_ptr<platform::media::Asset> asset,
        std::shared_ptr<platform::media::AssetReaderOutput> readerOutput);

    void startReading();
    void cancelReading();
    void synchronizeState(platform::media::AssetReader::Status status);

    platform::media::AssetReader::Observation m_statusObservation;
    std::shared_ptr<platform::media::AssetReader> m_reader;
    std::shared_ptr<platform::media::Asset> m_readerAsset;
    std::shared_ptr<platform::media::AssetReaderOutput> m_readerOutput;
};

// The pixel density of a video track from its QuickTime pixel-density metadata: the
// mean of the horizontal and vertical densities, with a warning when they differ.
std::optional<double> pixelDensity(const platform::media::AssetTrack& track);

}
