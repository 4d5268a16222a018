#pragma once

#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Foundation/Operation.hpp"
#include "Sturdel/Error.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <tuple>
#include <vector>

namespace media {
class AssetReader;
}

namespace platform::foundation {
class OperationQueue;
}

namespace persist {

// Why a transcoding of a document's movies replaced nothing.
class TranscodeError : public sturdel::Error {
public:
    enum class Kind { transcode, presented, locationChanged, originalAudiovisualChanged, missingOriginalAudiovisuals, missingTranscodedAudiovisuals, configuration };

    explicit TranscodeError(Kind kind, std::vector<std::exception_ptr> reasons = {}) : kind(kind), reasons(std::move(reasons)) { }

    std::string description() const override;
    std::string domain() const override { return "Document.Error.Transcode"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(kind); }

    Kind kind;
    // For `transcode`: the error of each transcoder that has one, in order.
    std::vector<std::exception_ptr> reasons;
};

// The dispatch classes a queue's quality of service maps to.
enum class DispatchQoS { defaultClass, background, utility, userInitiated, userInteractive };
DispatchQoS dispatchQoS(platform::foundation::QualityOfService quality);
std::shared_ptr<platform::foundation::OperationQueue> makeOperationQueue(platform::foundation::QualityOfService quality);

// What the file system reports of a media file, less its access time (reading a
// file to transcode it may change that): a change of any part is a changed file.
struct AttributeFingerprint {
    std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, mode_t, uid_t, gid_t> value;
    friend bool operator==(const AttributeFingerprint&, const AttributeFingerprint&) = default;
    // Throws std::filesystem::filesystem_error.
    static AttributeFingerprint of(const std::filesystem::path& url);
};

// The writer's configuration for a reader's movie: its pixel size (truncated), its
// pixel density, the codec, a QuickTime movie. Throws TranscodeError (configuration)
// when the reader reports no size.
media::AssetWriter::Configuration writerConfiguration(const media::AssetReader& reader, const media::AssetWriter::CodecType& codec);

}
