#pragma once

#include "Platform/Media/AssetVideoComposition.hpp"
#include "Platform/Media/VideoCompositing.hpp"
#include "Platform/Media/VideoCompositionDescription.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace platform::media {

class FrameDecoder;
class PixelBufferPool;

// Opened frame decoders by file, stream and pixel format, shared by every session
// of the process: a session borrows one while it reads and gives it back when it
// ends, so a second session over the same files (a rebuilt player item, a second
// pass of an export) opens nothing. A decoder idle for `idleLifetime` is closed,
// with its threads and its pool, by a prune that runs on the cache's own queue
// while idle decoders wait: the memory of a finished import, export or editing
// session goes back without any later decode. Any thread.
class FrameDecoderCache {
public:
    struct Key {
        std::filesystem::path file;
        int streamIndex = -1;
        FourCharCode pixelFormat = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    static constexpr std::chrono::seconds idleLifetime { 30 };
    static FrameDecoderCache& shared();

    // Tests make caches of a short lifetime; the shared one keeps `idleLifetime`.
    explicit FrameDecoderCache(std::chrono::nanoseconds lifetime = idleLifetime);
    ~FrameDecoderCache();
    FrameDecoderCache(const FrameDecoderCache&) = delete;
    FrameDecoderCache& operator=(const FrameDecoderCache&) = delete;

    // An idle decoder of the key, or a newly opened one; throws when the file or
    // stream cannot be opened.
    std::unique_ptr<FrameDecoder> take(const Key& key);
    void giveBack(const Key& key, std::unique_ptr<FrameDecoder> decoder);
    std::size_t idleCount() const;
    // Closes every idle decoder.
    void clear();
    // How many decoders were opened since the start (tests count with it).
    std::int64_t openCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Drives a custom compositor over a composition asset: behind the reader's
// `VideoComposition` interface, each frame becomes one request of the instruction
// that covers its time, answered by the compositor. The compositor is made once,
// from the description's compositor factory, and given one render context.
//
// Threads: `renderFrame` on the reading thread, one frame at a time; requests may
// be finished and their source frames asked for on any thread.
class VideoCompositionSession final : public VideoComposition, public std::enable_shared_from_this<VideoCompositionSession> {
public:
    static constexpr std::chrono::milliseconds defaultRequestBound { 10000 };

    // Throws `AssetReaderError(invalidState)` when the description names no compositor.
    static std::shared_ptr<VideoCompositionSession> make(std::shared_ptr<const Asset> asset, std::shared_ptr<const VideoCompositionDescription> description);
    ~VideoCompositionSession() override;

    AssetSize renderSize() const override { return m_description->renderSize(); }
    MediaTime frameDuration() const override { return m_description->frameDuration(); }
    // False when the compositor cancelled the request; throws its error, or
    // `AssetReaderError(cannotDecode)` when it does not finish within the bound.
    bool renderFrame(const MediaTime& time, PixelBuffer& destination) override;
    // The composed buffer itself when the pool could have made it (no copy), else a
    // copy in one of the pool's buffers.
    std::shared_ptr<PixelBuffer> renderFrame(const MediaTime& time, PixelBufferPool& pool) override;
    // Starts the compositor on the frame at `time` unless it is already on it, so a
    // reader going through the frames in order gets each one drawn while it hands
    // on the one before. At most `readAheadDepth` frames wait so; a frame asked for
    // out of order drops those before it (the compositor still draws them).
    // A compositor that finished its last request before `startRequest` returned
    // draws on the reading thread: drawing ahead would overlap nothing and only hold
    // a composed frame longer, so then nothing is started ahead.
    void prepareFrame(const MediaTime& time) override;
    static constexpr std::size_t readAheadDepth = 2;
    // Whether the last request started was already finished when `startRequest`
    // returned (reading thread).
    bool compositorDrawsInline() const { return m_drawsInline; }
    // The frame at `time` in `pixelFormat` (a 32-bit format): the composed buffer
    // itself when the compositor draws in that format, else a converted copy. None
    // when the compositor cancelled the request; throws as the other form does.
    std::shared_ptr<PixelBuffer> renderFrame(const MediaTime& time, FourCharCode pixelFormat);

    // Frames a compositor would hand on unchanged (one movie frame, upright, at the
    // render size) go out as the decoded pictures in `format`, a planar YCbCr
    // format, when their source's pictures can be written as they are: through
    // `renderFrame(time, pool)` to a writer that takes planar buffers, with no
    // drawing on the way. 0 (the default) draws every frame. Set before reading.
    void setPassThroughPixelFormat(FourCharCode format) { m_passThroughFormat.store(format, std::memory_order_relaxed); }
    FourCharCode passThroughPixelFormat() const { return m_passThroughFormat.load(std::memory_order_relaxed); }
    // Frames handed out so far as decoded pictures, and as drawn 32-bit buffers
    // (any thread; logs and tests read them).
    std::int64_t passedThroughFrameCount() const { return m_passedThroughFrames.load(std::memory_order_relaxed); }
    std::int64_t drawnFrameCount() const { return m_drawnFrames.load(std::memory_order_relaxed); }

    const std::shared_ptr<VideoCompositing>& compositor() const { return m_compositor; }
    void setRequestBound(std::chrono::milliseconds bound) { m_bound = bound; }
    // Frames decoded for one track so far (tests count work with it).
    std::int64_t decodedFrameCount(PersistentTrackID trackID);

private:
    VideoCompositionSession(std::shared_ptr<const Asset> asset, std::shared_ptr<const VideoCompositionDescription> description);
    std::shared_ptr<PixelBuffer> sourceFrame(PersistentTrackID trackID, const MediaTime& time, FourCharCode format);
    // The frame handed out by `renderFrame(time, pool)`, counted by its road.
    std::shared_ptr<PixelBuffer> counted(std::shared_ptr<PixelBuffer> frame);
    // The compositor's answer for an instruction; none when cancelled.
    std::shared_ptr<PixelBuffer> compose(const MediaTime& time, std::shared_ptr<VideoCompositionInstruction> instruction);
    std::shared_ptr<VideoCompositionRequest> startRequest(const MediaTime& time, std::shared_ptr<VideoCompositionInstruction> instruction);

    const std::shared_ptr<const Asset> m_asset;
    const std::shared_ptr<const VideoCompositionDescription> m_description;
    std::shared_ptr<VideoCompositing> m_compositor;
    std::shared_ptr<VideoCompositionRenderContext> m_context;
    FourCharCode m_sourceFormat = 0;
    std::vector<PersistentTrackID> m_trackIDs;
    std::chrono::milliseconds m_bound = defaultRequestBound;
    // Buffers for frames asked for in another format than the compositor's (reading thread).
    std::shared_ptr<PixelBufferPool> m_convertedPool;
    // Requests started ahead of their frame, oldest first (reading thread).
    std::deque<std::shared_ptr<VideoCompositionRequest>> m_ahead;
    // See `compositorDrawsInline` (reading thread).
    bool m_drawsInline = false;
    std::atomic<FourCharCode> m_passThroughFormat {0};
    std::atomic<std::int64_t> m_passedThroughFrames {0};
    std::atomic<std::int64_t> m_drawnFrames {0};

    // A borrowed decoder, decoding under its own lock: the frames of several tracks
    // may be asked for at once, from any thread, and decode side by side.
    struct DecoderSlot {
        std::mutex mutex;
        std::unique_ptr<FrameDecoder> decoder;
    };
    // Guards the map only, never a decode.
    std::mutex m_decodersMutex;
    // One decoder per track and source, so two tracks over one file do not seek
    // each other's decoder back and forth.
    std::map<std::pair<PersistentTrackID, FrameDecoderCache::Key>, std::unique_ptr<DecoderSlot>> m_decoders;
    // Sources whose pictures cannot be handed on as decoded (under the map's mutex).
    std::set<FrameDecoderCache::Key> m_drawnOnly;
};

}
