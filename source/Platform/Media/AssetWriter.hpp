#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Sturdel/Error.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::media {

class SampleBuffer;

// Failures of the asset writer.
class AssetWriterError final : public sturdel::Error {
public:
    enum class Kind { unsupportedFileType, invalidURL, invalidState, cannotOpen, cannotEncode, cannotWrite };
    AssetWriterError(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) { }
    Kind kind() const { return m_kind; }
    const std::string& reason() const { return m_reason; }
    std::string description() const override;
    std::string domain() const override { return "AssetWriterErrorDomain"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }

private:
    Kind m_kind;
    std::string m_reason;
};

// The one video input of an asset writer: its output settings (codec, size,
// compression and colour properties under VideoSettings.hpp's keys) and metadata,
// and a queue of at most `queueLimit()` samples that the writer's encoding thread
// drains.
//
// Threads: settings and metadata are set before writing starts, on one thread.
// `append`, `isReadyForMoreMediaData` and `markAsFinished` may be called from any
// thread; readiness observers run on the encoding thread.
class AssetWriterInput final {
public:
    // Samples queued at most, whatever their size.
    static constexpr std::size_t queueCapacity = 16;
    // Pictures queued at most in bytes, counted at the track's size and 4 bytes a
    // pixel: a writer running behind holds a burst of large pictures within this,
    // yet never fewer than `minimumQueueCapacity` of them.
    static constexpr std::size_t queueBytes = std::size_t(40) << 20;
    static constexpr std::size_t minimumQueueCapacity = 4;

    // Throws `PlatformException` (NSInvalidArgumentException) for anything but video,
    // for settings without a known codec or a positive size, and for a compression
    // property the codec's encoder does not take: "Compression property <key> is not
    // supported for video codec type <codec>".
    static std::shared_ptr<AssetWriterInput> make(const std::string& mediaType, std::optional<Dictionary> outputSettings);
    ~AssetWriterInput();

    const std::string& mediaType() const { return m_mediaType; }
    const std::optional<Dictionary>& outputSettings() const { return m_outputSettings; }

    bool expectsMediaDataInRealTime() const { return m_expectsMediaDataInRealTime; }
    void setExpectsMediaDataInRealTime(bool value) { m_expectsMediaDataInRealTime = value; }
    // Written as file-level metadata of the movie: the pixel-density item's
    // dictionary as its JSON text, any other item's value as text.
    const std::vector<MetadataItem>& metadata() const { return m_metadata; }
    void setMetadata(std::vector<MetadataItem> metadata) { m_metadata = std::move(metadata); }

    // True while the writer is writing, the input is not finished and its queue
    // has room.
    bool isReadyForMoreMediaData() const;
    // Samples the queue takes at most: `queueCapacity`, fewer for pictures so large
    // that a full queue would pass `queueBytes`.
    std::size_t queueLimit() const;
    // Samples queued and not yet taken for encoding.
    std::size_t queuedSampleCount() const;
    // Samples `append` would take now: the queue's free places while the writer
    // is writing, a session started and the input is not finished; else none.
    std::size_t room() const;
    using Observation = std::shared_ptr<void>;
    // Calls `observer` with the new readiness after each change, on the encoding
    // thread, until the observation is released. Observers hear "not ready" once
    // the queue is full and "ready" again only when it has drained to half, so a
    // writer running behind its source reports one change a burst, not one a
    // frame; `append` still takes a sample whenever the queue has room.
    Observation observeReadiness(std::function<void(bool)> observer);

    // Queues the sample for encoding; false, at once, when the writer is not
    // writing or no session started, the input is finished, the queue is full,
    // the sample has no 32-bit or planar YCbCr image or its time lies before the
    // session's start or does not increase (at the track's 1/90000 s) over the last
    // one taken. A planar picture in the encoder's own format at the track's size
    // is encoded as it is; any other picture is converted.
    bool append(const std::shared_ptr<SampleBuffer>& sample);
    // No more samples: the queue drains and readiness goes false.
    void markAsFinished();

    // Holds the encoding thread between samples while set; readiness still
    // follows the queue. Lets a caller (a test) fill the queue deterministically.
    void setEncodingPaused(bool paused);

    std::string debugDescription() const;

    struct State;

private:
    friend class AssetWriter;
    AssetWriterInput(std::string mediaType, std::optional<Dictionary> outputSettings);

    std::string m_mediaType;
    std::optional<Dictionary> m_outputSettings;
    bool m_expectsMediaDataInRealTime = false;
    std::vector<MetadataItem> m_metadata;
    std::shared_ptr<State> m_state;
};

// Writes one movie file (QuickTime or MPEG-4) with one video track through
// FFmpeg, on an encoding thread of its own. Status: unknown until
// `startWriting()`, then writing, and at last completed, failed (with `error()`)
// or cancelled. Status observers run synchronously on the thread that changed
// the status, after the writer's lock is released: writing, an opening failure
// and cancelled inside `startWriting()`/`cancelWriting()`, completed and later
// failures on the encoding thread.
//
// Intra-only codecs (ProRes) are encoded side by side: lane threads, one for
// each processor this process may use, each convert and encode whole frames
// with an encoder of their own (a picture goes back to its pool once converted),
// and the packets are written in order.
// Each lane encodes one picture of its own at `startWriting()`, so the memory
// of a first frame is touched before samples come. The lanes run at the priority
// of the thread that started them: a live source that could not keep up leaves out
// what the queue has no room for (see `room()`), rather than the lanes yielding to
// it and so to every other program on the same processors.
//
// The track's time base is 1/90000 s; samples keep their own times less the
// session's start. Colours are tagged BT.709. Odd picture sizes are encoded at
// the next even size with the last column or row repeated.
//
// Threads: any; status, error and observers are guarded by the writer's lock.
class AssetWriter final {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };
    static std::string_view name(Status status);

    // `url` must be absolute; `fileType` AVFileTypeQuickTimeMovie or
    // AVFileTypeMPEG4. Throws `AssetWriterError` otherwise. Nothing is created on
    // disk before `startWriting()`.
    static std::shared_ptr<AssetWriter> make(std::filesystem::path url, const std::string& fileType);
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    const std::filesystem::path& outputURL() const { return m_url; }
    const std::string& outputFileType() const { return m_fileType; }

    // With an interval the movie is fragmented at about that duration, so a file
    // cut short keeps its frames up to the last fragment; without one the index is
    // written once at the end and then moved to the front of the file. Set before
    // writing starts.
    std::optional<MediaTime> movieFragmentInterval() const { return m_movieFragmentInterval; }
    void setMovieFragmentInterval(std::optional<MediaTime> interval) { m_movieFragmentInterval = interval; }

    // Before writing starts, one video input that belongs to no writer.
    bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
    // Throws `AssetWriterError(invalidState)` for an input that cannot be added.
    void addInput(const std::shared_ptr<AssetWriterInput>& input);
    std::vector<std::shared_ptr<AssetWriterInput>> inputs() const;

    // Opens the encoder and the file and writes the header; reports writing, or
    // failed with the reason, before it returns. True when writing.
    bool startWriting();
    // Times of samples count from here.
    void startSession(MediaTime sourceTime);
    // Encodes what is queued, drains the encoder, writes the index and reports
    // completed, then calls `completion`, all on the encoding thread.
    void finishWriting(std::function<void()> completion);
    // Reports cancelled before it returns; the encoding thread stops and leaves
    // the file as far as it got.
    void cancelWriting();

    Status status() const;
    std::exception_ptr error() const;

    using Observation = std::shared_ptr<void>;
    Observation observeStatus(std::function<void()> observer);

    // "<AssetWriter: status writing, /path/movie.mov, com.apple.quicktime-movie, 1 inputs>"
    std::string debugDescription() const;

    struct Engine;

private:
    AssetWriter(std::filesystem::path url, std::string fileType);

    std::filesystem::path m_url;
    std::string m_fileType;
    std::optional<MediaTime> m_movieFragmentInterval;
    std::shared_ptr<Engine> m_engine;
    std::thread m_thread;
};

}
