#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform::media {

class PixelBuffer;
class PixelBufferPool;

// A pool of `size` buffers of a 32-bit format, sizes capped as for any file's
// picture; throws `AssetReaderError(unsupported)` otherwise.
std::shared_ptr<PixelBufferPool> makeFramePool(AssetSize size, FourCharCode pixelFormat, const std::optional<Dictionary>& attributes);

// Decodes one video track of a file into pooled 32-bit buffers, either in order
// (`next`, after an optional `seek`) or at exact times (`frame(at:)`: the frame
// whose interval [pts, next pts) holds the time). Opens the file as every file from
// outside is opened (InputFile.hpp), refusing video sizes past the caps before
// probing. Failures throw `AssetReaderError`; a demuxer or decoder error is one.
//
// One thread at a time. ThreadSanitizer builds decode on the calling thread alone,
// as FFmpeg's own worker threads are invisible to the sanitizer.
class FrameDecoder {
public:
    struct Frame {
        std::shared_ptr<PixelBuffer> buffer;
        MediaTime time;
        // Invalid when the file does not say.
        MediaTime duration = MediaTime::invalidTime();
    };

    // How the frames will be asked for. `sequential` (reading on from a time) decodes on a
    // few frame threads (up to four), as such decoders wait in the shared cache between sessions. `random` (a frame source asked for
    // any time) keeps to a few: each seek throws away the frames the threads had
    // started past the asked one, which on every processor is up to that many
    // whole pictures per fetch. Intra-only codecs (ProRes and the like) split each
    // picture across every processor instead. `stream` (an asset reader, read from
    // its start to its end, where only the whole read's time counts) decodes every
    // codec, intra-only ones too, a picture a processor: a picture's delay before
    // the first frame and one decoded picture in flight a processor buy the least
    // work per picture.
    enum class Access { sequential, random, stream };

    // `size` absent: the track's natural size. `poolAttributes` are extra pool
    // attributes (row alignment, attachments). A planar YCbCr `pixelFormat` hands
    // each picture on as decoded (a reference to it, or a copy converted to that
    // subsampling and depth), never drawn: only for a track whose pictures are
    // video-range BT.709 YCbCr at their natural size, else it throws `unsupported`
    // (at the opening when the stream says so, else for the picture).
    static std::unique_ptr<FrameDecoder> open(const AssetTrack& track, FourCharCode pixelFormat = kCVPixelFormatType_32ARGB,
        std::optional<AssetSize> size = std::nullopt, const std::optional<Dictionary>& poolAttributes = std::nullopt,
        Access access = Access::sequential);
    // Stream `streamIndex` of `file` at its own size, without describing the rest
    // of the file first (a composition's source, whose track is known already).
    static std::unique_ptr<FrameDecoder> open(const std::filesystem::path& file, int streamIndex, FourCharCode pixelFormat,
        Access access = Access::sequential);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // In-order reading: from the key frame at or before `start`, dropping what lies
    // before it; `next` gives frames in presentation order, none at the end. A track
    // that ends without a single decoded frame throws `cannotDecode` instead.
    void seek(MediaTime start);
    std::optional<Frame> next();

    // The frame shown at `time` (the first frame for earlier times): the last answer
    // again without decoding, decoding forward when no key frame lies between,
    // seeking otherwise. None past the end of the last frame, when the track has no
    // frame, or when the cancel flag was raised meanwhile.
    std::optional<Frame> frame(MediaTime time);

    // Raised by another thread to stop a `frame(at:)` between packets.
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancelled = flag; }
    // Readable from any thread (tests count work with them).
    std::int64_t decodedFrameCount() const { return m_decodedFrames.load(std::memory_order_relaxed); }
    std::int64_t seekCount() const { return m_seeks.load(std::memory_order_relaxed); }

    struct Context;

private:
    FrameDecoder();
    static std::unique_ptr<FrameDecoder> open(const std::filesystem::path& file, int streamIndex, FourCharCode pixelFormat,
        std::optional<AssetSize> size, const std::optional<Dictionary>& poolAttributes, Access access);

    std::unique_ptr<Context> m_context;
    const std::atomic<bool>* m_cancelled = nullptr;
    std::atomic<std::int64_t> m_decodedFrames { 0 };
    std::atomic<std::int64_t> m_seeks { 0 };
};

}
