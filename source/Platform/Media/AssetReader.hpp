#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetVideoComposition.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/MediaTimeRange.hpp"
#include "Sturdel/Error.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

class AssetReader;
class FrameDecoder;
class PixelBufferPool;
class SampleBuffer;

// Failures of the asset reader and its outputs.
class AssetReaderError final : public sturdel::Error {
public:
    // `damaged`: the file ends before samples its own index lists (cut short).
    enum class Kind { cannotOpen, cannotDecode, unsupported, invalidState, damaged };
    AssetReaderError(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) { }
    Kind kind() const { return m_kind; }
    const std::string& reason() const { return m_reason; }
    std::string description() const override;
    std::string domain() const override { return "AssetReaderErrorDomain"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }

private:
    Kind m_kind;
    std::string m_reason;
};

// A source of samples attached to one asset reader. Outputs are pulled on one thread
// at a time (the reader's user serialises its reads).
class AssetReaderOutput {
public:
    virtual ~AssetReaderOutput();
    virtual MediaType mediaType() const = 0;
    virtual std::string debugDescription() const = 0;

    // The next sample; nothing while the reader is not reading, while no sample is
    // available yet, at the end (the reader then completes once every output has
    // ended) and after a failure (the reader then fails with the error).
    std::shared_ptr<SampleBuffer> copyNextSampleBuffer();

protected:
    friend class AssetReader;
    // Gets ready to read `range` of `asset`; throws `AssetReaderError`.
    virtual void prepare(const Asset& asset, const MediaTimeRange& range) = 0;
    // The next sample, or nothing with `ended` set at the end (left clear when the
    // sample is only not available yet); throws on failure.
    virtual std::shared_ptr<SampleBuffer> produce(bool& ended) = 0;
    // Lets go of decoders and files.
    virtual void close() = 0;

    std::weak_ptr<AssetReader> m_reader;
    std::atomic<bool> m_ended {false};

private:
    // Once the reader has ended: the file, the decoder (with its threads) and the
    // buffer pool go then, not when the last reference to the output does.
    void closeOnce();
    // `prepare` unless the output was closed meanwhile (a cancel during the start).
    void prepareUnlessClosed(const Asset& asset, const MediaTimeRange& range);

    // Held across `produce` and `close`, so a cancel on another thread waits for the
    // frame being made instead of freeing the decoder under it.
    std::mutex m_producing;
    bool m_closed = false;
};

// Decodes one track of a file asset: seeks to the reader's time range exactly (the
// key frame at or before its start, then decoding forward and dropping what lies
// before it), converts to the asked 32-bit pixel format (kCVPixelBufferPixelFormatTypeKey,
// 32ARGB when absent) and size (kCVPixelBufferWidthKey/HeightKey, the natural size
// when absent) into pooled buffers, and stamps each sample with its presentation time.
class AssetReaderTrackOutput final : public AssetReaderOutput {
public:
    static std::shared_ptr<AssetReaderTrackOutput> make(std::shared_ptr<AssetTrack> track, std::optional<Dictionary> outputSettings);
    ~AssetReaderTrackOutput() override;

    const std::shared_ptr<AssetTrack>& track() const { return m_track; }
    const std::optional<Dictionary>& outputSettings() const { return m_outputSettings; }
    MediaType mediaType() const override { return m_track->mediaType(); }
    std::string debugDescription() const override;

private:
    AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track, std::optional<Dictionary> outputSettings);
    void prepare(const Asset& asset, const MediaTimeRange& range) override;
    std::shared_ptr<SampleBuffer> produce(bool& ended) override;
    void close() override;

    std::shared_ptr<AssetTrack> m_track;
    std::optional<Dictionary> m_outputSettings;
    std::unique_ptr<FrameDecoder> m_decoder;
    MediaTime m_start = MediaTime::zero();
    std::optional<MediaTime> m_end;
};

// Frames drawn by a video composition over video tracks, one every frame duration
// from the start of the reader's time range (the asset's duration when unset).
class AssetReaderVideoCompositionOutput final : public AssetReaderOutput {
public:
    static std::shared_ptr<AssetReaderVideoCompositionOutput> make(std::vector<std::shared_ptr<AssetTrack>> videoTracks,
        std::optional<Dictionary> videoSettings);

    const std::vector<std::shared_ptr<AssetTrack>>& videoTracks() const { return m_videoTracks; }
    const std::optional<Dictionary>& videoSettings() const { return m_videoSettings; }
    const std::shared_ptr<VideoComposition>& videoComposition() const { return m_videoComposition; }
    void setVideoComposition(std::shared_ptr<VideoComposition> composition) { m_videoComposition = std::move(composition); }
    MediaType mediaType() const override { return MediaType::video; }
    std::string debugDescription() const override;

private:
    AssetReaderVideoCompositionOutput(std::vector<std::shared_ptr<AssetTrack>> videoTracks, std::optional<Dictionary> videoSettings)
        : m_videoTracks(std::move(videoTracks)), m_videoSettings(std::move(videoSettings)) { }
    void prepare(const Asset& asset, const MediaTimeRange& range) override;
    std::shared_ptr<SampleBuffer> produce(bool& ended) override;
    void close() override;

    std::vector<std::shared_ptr<AssetTrack>> m_videoTracks;
    std::optional<Dictionary> m_videoSettings;
    std::shared_ptr<VideoComposition> m_videoComposition;
    std::shared_ptr<PixelBufferPool> m_pool;
    MediaTimeRange m_range;
    std::int64_t m_nextFrame = 0;
};

// Reads samples from an asset through its outputs. Status: unknown until
// `startReading()`, then reading, and at last completed (every output ended),
// failed (with `error()`) or cancelled; entering any of the last three closes every
// output (files, decoders and pools are released then). Status observers run synchronously on the
// thread that changed the status, after the reader's lock is released.
//
// Threads: any; the status, error and observers are guarded by the reader's mutex.
class AssetReader final : public std::enable_shared_from_this<AssetReader> {
public:
    enum class Status { unknown, reading, completed, failed, cancelled };
    static std::string_view name(Status status);

    // Throws `AssetReaderError(cannotOpen)` without an asset.
    static std::shared_ptr<AssetReader> make(std::shared_ptr<Asset> asset);
    ~AssetReader();

    const std::shared_ptr<Asset>& asset() const { return m_asset; }
    std::vector<std::shared_ptr<AssetReaderOutput>> outputs() const;

    // Before reading starts, an output that belongs to no reader yet.
    bool canAddOutput(const std::shared_ptr<AssetReaderOutput>& output) const;
    // Throws `AssetReaderError(invalidState)` for an output that cannot be added.
    void addOutput(const std::shared_ptr<AssetReaderOutput>& output);

    // The part of the asset to read; the whole asset unless set before reading starts.
    MediaTimeRange timeRange() const;
    void setTimeRange(const MediaTimeRange& range);

    // Prepares every output; true when reading, false when failed (see `error()`).
    bool startReading();
    void cancelReading();

    Status status() const;
    std::exception_ptr error() const;

    using Observation = std::shared_ptr<void>;
    // Calls `observer` after every change of status until the observation is released.
    Observation observeStatus(std::function<void()> observer);

    // "<AssetReader: status reading, 1 outputs, <URLAsset: …>>"
    std::string debugDescription() const;

private:
    friend class AssetReaderOutput;
    explicit AssetReader(std::shared_ptr<Asset> asset) : m_asset(std::move(asset)) { }
    // Moves from unknown or reading only; observers are told after the lock is released.
    void changeStatus(Status status, std::exception_ptr error);
    void outputEnded();

    std::shared_ptr<Asset> m_asset;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<AssetReaderOutput>> m_outputs;
    std::optional<MediaTimeRange> m_timeRange;
    Status m_status = Status::unknown;
    std::exception_ptr m_error;
    std::vector<std::weak_ptr<std::function<void()>>> m_observers;
};

}
