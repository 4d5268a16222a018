#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/VideoCompositionDescription.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::media {

class PixelBuffer;
class PixelBufferPool;

// Where a compositor draws: the render size in pixels and buffers of the format
// the compositor asked for. Any thread; the pool is guarded by its own lock.
class VideoCompositionRenderContext {
public:
    static std::shared_ptr<VideoCompositionRenderContext> make(AssetSize size, FourCharCode pixelFormat, MediaTime frameDuration);

    AssetSize size() const { return m_size; }
    FourCharCode pixelFormat() const { return m_pixelFormat; }
    MediaTime frameDuration() const { return m_frameDuration; }
    // A buffer of `size()` in `pixelFormat()`; none when none can be made. Its
    // pixels are undefined (a recycled buffer holds an earlier frame): the taker
    // writes every one of them.
    std::shared_ptr<PixelBuffer> newPixelBuffer();

private:
    VideoCompositionRenderContext(AssetSize size, FourCharCode pixelFormat, MediaTime frameDuration);
    const AssetSize m_size;
    const FourCharCode m_pixelFormat;
    const MediaTime m_frameDuration;
    // Taken on the first buffer asked for: a compositor that hands on source frames
    // never holds a render buffer.
    std::mutex m_poolMutex;
    std::shared_ptr<PixelBufferPool> m_pool;
    bool m_poolTaken = false;
};

// One frame to compose. Source frames are decoded when first asked for; the first
// of the three finishes counts and later ones are ignored. Any thread.
class VideoCompositionRequest {
public:
    enum class Outcome { pending, composed, failed, cancelled };
    using SourceFrameProvider = std::function<std::shared_ptr<PixelBuffer>(PersistentTrackID trackID)>;

    static std::shared_ptr<VideoCompositionRequest> make(std::shared_ptr<VideoCompositionRenderContext> context, MediaTime compositionTime,
        std::vector<PersistentTrackID> sourceTrackIDs, std::shared_ptr<VideoCompositionInstruction> instruction, SourceFrameProvider provider,
        SourceFrameProvider decodedProvider = nullptr);

    const std::shared_ptr<VideoCompositionRenderContext>& renderContext() const { return m_context; }
    MediaTime compositionTime() const { return m_time; }
    // Every video track of the composition.
    const std::vector<PersistentTrackID>& sourceTrackIDs() const { return m_trackIDs; }
    const std::shared_ptr<VideoCompositionInstruction>& videoCompositionInstruction() const { return m_instruction; }
    // The track's frame at this time, in the compositor's source format; none
    // where the track plays nothing. Decoding failures throw.
    std::shared_ptr<PixelBuffer> sourceFrameByTrackID(PersistentTrackID trackID) const;
    // The track's picture at this time as decoded (a planar YCbCr buffer), for a
    // compositor that would hand the frame on unchanged: finished with it, the
    // frame is written without being drawn. None when the reader takes no such
    // frames or the track's pictures cannot be written as they are (then
    // `sourceFrameByTrackID` is the way). Decoding failures throw.
    std::shared_ptr<PixelBuffer> decodedSourceFrameByTrackID(PersistentTrackID trackID) const;

    void finishWithComposedVideoFrame(std::shared_ptr<PixelBuffer> frame);
    void finishWithError(std::exception_ptr error);
    void finishCancelledRequest();

    // For the driving side: waits until a finish or the deadline; `pending` on time-out.
    Outcome wait(std::chrono::steady_clock::time_point deadline) const;
    Outcome outcome() const;
    std::shared_ptr<PixelBuffer> composedFrame() const;
    std::exception_ptr error() const;

private:
    VideoCompositionRequest() = default;
    bool finish(Outcome outcome, std::shared_ptr<PixelBuffer> frame, std::exception_ptr error);

    std::shared_ptr<VideoCompositionRenderContext> m_context;
    MediaTime m_time;
    std::vector<PersistentTrackID> m_trackIDs;
    std::shared_ptr<VideoCompositionInstruction> m_instruction;
    SourceFrameProvider m_provider;
    SourceFrameProvider m_decodedProvider;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finished;
    Outcome m_outcome = Outcome::pending;
    std::shared_ptr<PixelBuffer> m_frame;
    std::exception_ptr m_error;
};

// A custom compositor: given a render context, it answers each request by
// finishing it, on whatever thread it likes.
class VideoCompositing {
public:
    virtual ~VideoCompositing() = default;
    // What source frames should be (format key at least); none: 32-bit ARGB.
    virtual std::optional<Dictionary> sourcePixelBufferAttributes() const = 0;
    // What the render context's buffers should be (format key).
    virtual Dictionary requiredPixelBufferAttributesForRenderContext() const = 0;
    virtual void renderContextChanged(const std::shared_ptr<VideoCompositionRenderContext>& context) = 0;
    virtual void startRequest(const std::shared_ptr<VideoCompositionRequest>& request) = 0;
    virtual void cancelAllPendingVideoCompositionRequests() = 0;
};

// The pixel format named by `kCVPixelBufferPixelFormatTypeKey` in the attributes
// (a number or a list of numbers, the first counting); 32-bit ARGB otherwise.
FourCharCode pixelFormat(const std::optional<Dictionary>& attributes);

}
