#include "Platform/Media/FrameDecoder.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/InputFile.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/RGBRowConversion.hpp"
#include "Platform/Media/RowConversion.hpp"

#include "Platform/Foundation/ConcurrentPerform.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>

namespace platform::media {

namespace {

using Kind = AssetReaderError::Kind;

MediaTime timeOf(std::int64_t value, AVRational base)
{
    if (base.num == 1)
        return MediaTime::make(value, base.den);
    return MediaTime::make(av_rescale_q(value, base, AVRational {1, 1000000}), 1000000);
}

// The 32-bit formats frames are delivered in, and FFmpeg's name for each.
struct DeliveredFormat {
    FourCharCode code;
    AVPixelFormat format;
};

constexpr DeliveredFormat deliveredFormats[] = {
    {kCVPixelFormatType_32ARGB, AV_PIX_FMT_ARGB},
    {kCVPixelFormatType_32BGRA, AV_PIX_FMT_BGRA},
    {kCVPixelFormatType_32RGBA, AV_PIX_FMT_RGBA},
    {kCVPixelFormatType_32ABGR, AV_PIX_FMT_ABGR},
};

// The planar formats pictures are handed on in as decoded.
constexpr DeliveredFormat planarFormats[] = {
    {kCVPixelFormatType_420YpCbCr8Planar, AV_PIX_FMT_YUV420P},
    {kCVPixelFormatType_422YpCbCr10Planar, AV_PIX_FMT_YUV422P10LE},
};

template<std::size_t count>
AVPixelFormat formatIn(const DeliveredFormat (&formats)[count], FourCharCode code)
{
    for (const DeliveredFormat& delivered : formats)
        if (delivered.code == code)
            return delivered.format;
    return AV_PIX_FMT_NONE;
}

AVPixelFormat avPixelFormat(FourCharCode code)
{
    return formatIn(deliveredFormats, code);
}

AVPixelFormat planarPixelFormat(FourCharCode code)
{
    return formatIn(planarFormats, code);
}

// Video-range YCbCr layouts whose pictures go into a planar format unchanged in
// meaning (libswscale keeps the range between two of them, and the matrix).
constexpr AVPixelFormat videoRangeFormats[] = {
    AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
    AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE,
};

bool isVideoRangeFormat(int format)
{
    return std::find(std::begin(videoRangeFormats), std::end(videoRangeFormats), AVPixelFormat(format)) != std::end(videoRangeFormats);
}

}

// Named, not anonymous: members of FrameDecoder::Context hold them.
namespace detail {

struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
// The pool goes when the last of its pictures handed on comes back.
struct BufferPoolFreer {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};

using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;

}

using detail::BufferPoolFreer;
using detail::CodecFreer;
using detail::FramePointer;
using detail::PacketFreer;
using detail::ScalerFreer;

namespace {

FramePointer makeFrame()
{
    FramePointer frame(av_frame_alloc());
    if (!frame)
        throw AssetReaderError(Kind::cannotOpen, "Out of memory.");
    return frame;
}

// Frame threads of a decoder for random fetches: a seek wastes at most this many
// less one pictures, while a fetch still decodes on more than one processor.
constexpr int randomAccessFrameThreads = 3;
// Frame threads of a decoder reading on in order. Each keeps a copy of the codec's
// state and its own pictures in flight, and decoders live on idle in the shared
// cache: a thread a processor made a cached 1080p decoder hold about 20 MB. Four
// decode a 1080p H.264 movie several times faster than any export consumes it.
constexpr int sequentialFrameThreads = 4;

// The processors this process may run on.
int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Threads of FFmpeg's own (decoder slices or frames, libswscale slices).
int conversionThreads()
{
#if defined(__SANITIZE_THREAD__)
    // FFmpeg is not built for ThreadSanitizer (see the decoder's threads).
    return 1;
#else
    return processorCount();
#endif
}

std::optional<detail::ByteOrder> byteOrder(AVPixelFormat format)
{
    for (const DeliveredFormat& delivered : deliveredFormats)
        if (delivered.format == format)
            return detail::byteOrderOf(delivered.code);
    return std::nullopt;
}

// A YUV frame's own matrix, the HD one when unsaid (SD below 720 rows).
int colourSpaceOf(const AVFrame& frame)
{
    int space = frame.colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB)
        space = frame.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    return space;
}

// Whether a picture means, as it is, what a movie written here means (BT.709,
// video range; see AssetWriter), so it may be written without drawing.
bool writesAsDecoded(const AVFrame& frame)
{
    return isVideoRangeFormat(frame.format) && frame.color_range != AVCOL_RANGE_JPEG && colourSpaceOf(frame) == AVCOL_SPC_BT709;
}

// What the stream says of its pictures already rules them out (a container may
// leave the matrix to the pictures themselves, which are checked one by one).
bool refusesDecodedPictures(const AVCodecParameters& stream)
{
    return (stream.format != AV_PIX_FMT_NONE && !isVideoRangeFormat(stream.format)) || stream.color_range == AVCOL_RANGE_JPEG
        || (stream.color_space != AVCOL_SPC_UNSPECIFIED && stream.color_space != AVCOL_SPC_BT709);
}

// The decoders' formats our own conversion takes. The JPEG ones are full range
// whatever the frame says.
struct DecodedLayout {
    AVPixelFormat format;
    detail::PlanarLayout layout;
    bool alwaysFullRange;
};

constexpr DecodedLayout decodedLayouts[] = {
    {AV_PIX_FMT_YUV422P10LE, {10, true, false}, false},
    {AV_PIX_FMT_YUV444P10LE, {10, false, false}, false},
    {AV_PIX_FMT_YUV422P, {8, true, false}, false},
    {AV_PIX_FMT_YUV444P, {8, false, false}, false},
    {AV_PIX_FMT_YUVJ422P, {8, true, false}, true},
    {AV_PIX_FMT_YUVJ444P, {8, false, false}, true},
    // H.264 and HEVC: libswscale's own 4:2:0 path into the 32-bit orders rounds
    // whites down by a few levels.
    {AV_PIX_FMT_YUV420P, {8, true, true}, false},
    {AV_PIX_FMT_YUVJ420P, {8, true, true}, true},
    {AV_PIX_FMT_YUV420P10LE, {10, true, true}, false},
};

// Our own conversion for the frames decoders commonly give (ProRes 422 and 4444
// at 10 bits, 8-bit 4:2:2 and 4:4:4, 4:2:0 of H.264 and HEVC, full-range ones included) at their own
// size under the common matrices; none for anything else, which libswscale converts.
std::optional<detail::RGBRowConversion> rowConversionFor(const AVFrame& frame, int width, int height, AVPixelFormat target)
{
    const auto order = byteOrder(target);
    if (!order || frame.width != width || frame.height != height)
        return std::nullopt;
    const auto known = std::find_if(std::begin(decodedLayouts), std::end(decodedLayouts), [&](const DecodedLayout& candidate) {
        return candidate.format == frame.format;
    });
    if (known == std::end(decodedLayouts))
        return std::nullopt;
    const detail::PlanarLayout layout = known->layout;
    const bool fullRange = known->alwaysFullRange || frame.color_range == AVCOL_RANGE_JPEG;
    detail::LumaWeights matrix {};
    switch (colourSpaceOf(frame)) {
    case AVCOL_SPC_BT709:
        matrix = detail::bt709;
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        matrix = detail::bt601;
        break;
    case AVCOL_SPC_BT2020_NCL:
        matrix = detail::bt2020;
        break;
    default:
        return std::nullopt;
    }
    if (!detail::RGBRowConversion::supports(layout, *order))
        return std::nullopt;
    return detail::RGBRowConversion(layout, matrix, fullRange, *order);
}

}

// Declaration order is release order, last first: the scaler and frames go before
// the codec, the codec before the file.
struct FrameDecoder::Context {
    FormatContextPointer format;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    // The pictures converted for handing on, taken again once let go: fresh ones
    // would each be mapped and faulted in anew.
    std::unique_ptr<AVBufferPool, BufferPoolFreer> pictures;
    int picturesSize = 0;
    // Our own conversion, used instead of `scaler` for the frames it takes.
    std::optional<detail::RGBRowConversion> rows;
    // The processors `rows` may share a picture between, counted when it is made.
    int processors = 1;
    // What `scaler` or `rows` was made for.
    struct Made {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int colourSpace = AVCOL_SPC_UNSPECIFIED;
        bool fullRange = false;
        int outputWidth = 0;
        int outputHeight = 0;
        bool operator==(const Made&) const = default;
    } scaled;
    // The conversion's destination, pointed at each pooled buffer in turn.
    FramePointer converted = makeFrame();
    // In-order reading's decoded picture, reused from frame to frame (a decoder
    // unreferences what it receives into).
    FramePointer decoded = makeFrame();
    std::shared_ptr<PixelBufferPool> pool;
    AVPixelFormat target = AV_PIX_FMT_NONE;
    // Pictures handed on as decoded in this planar format (no pool then); 0 draws
    // them into `pool`'s 32-bit buffers.
    FourCharCode planar = 0;
    AVStream* stream = nullptr;
    bool demuxerEnded = false;
    // Frames that end at or before this time (stream units) are not asked for:
    // the ones no other frame refers to are not decoded at all (a random fetch
    // otherwise decodes every frame from the key frame on). None: decode all.
    std::int64_t skipBefore = AV_NOPTS_VALUE;
    // Any frame out of the decoder since it was opened, delivered or dropped.
    bool decodedAny = false;
    // The decoding time of the track's latest packet read, and whether that packet
    // came short of the size its index gave it.
    std::int64_t lastReadDts = AV_NOPTS_VALUE;
    bool lastReadShort = false;
    // A movie written in fragments, and the file's length: a recording cut by a
    // crash may list frames of its last fragment whose bytes never reached the file.
    bool fragmented = false;
    std::int64_t fileLength = -1;

    // In-order reading drops frames before this (stream time base).
    std::int64_t start = std::numeric_limits<std::int64_t>::min();

    // Exact-time reading: the frame last answered, the one after it (whose pts ends
    // the current one's interval), and the current one's converted buffer. Once
    // converted, the current frame's picture is let go (only its times are kept),
    // so no more decoded pictures are held than in-order reading holds.
    FramePointer current = makeFrame();
    FramePointer lookahead = makeFrame();
    bool hasCurrent = false;
    bool hasLookahead = false;
    bool lookaheadEnded = false;
    std::int64_t currentPts = 0;
    std::int64_t currentDuration = 0;
    std::shared_ptr<PixelBuffer> currentBuffer;
    // Frames come out in the order they are stored, each lasting until the next
    // (codecs that never reorder, intra-only ones among them): a frame's own
    // duration then tells where its interval ends without decoding the next one.
    bool inStoredOrder = false;

    static std::int64_t ptsOf(const AVFrame& frame)
    {
        return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    }

    Frame frameOf(std::int64_t pts, std::int64_t duration, std::shared_ptr<PixelBuffer> buffer) const
    {
        Frame result {std::move(buffer), timeOf(pts, stream->time_base)};
        if (duration > 0)
            result.duration = timeOf(duration, stream->time_base);
        return result;
    }

    Frame frameOf(const AVFrame& frame, std::shared_ptr<PixelBuffer> buffer) const
    {
        return frameOf(ptsOf(frame), frame.pkt_duration, std::move(buffer));
    }

    // The lookahead becomes the current frame.
    void advance()
    {
        av_frame_unref(current.get());
        av_frame_move_ref(current.get(), lookahead.get());
        currentPts = ptsOf(*current);
        currentDuration = current->pkt_duration;
        hasLookahead = false;
        currentBuffer.reset();
    }

    // Whether `target` lies inside the current frame by its own duration alone.
    bool withinCurrentDuration(std::int64_t target) const
    {
        return inStoredOrder && currentDuration > 0 && target < currentPts + currentDuration;
    }

    std::shared_ptr<PixelBuffer> convert(const AVFrame& frame)
    {
        if (planar)
            return handOn(frame);
        std::shared_ptr<PixelBuffer> buffer;
        if (pool->createPixelBuffer(buffer) != kCVReturnSuccess || !buffer)
            throw AssetReaderError(Kind::cannotDecode, "No pixel buffer can be taken from the pool.");
        const int width = buffer->width();
        const int height = buffer->height();
        const Made wanted {frame.width, frame.height, AVPixelFormat(frame.format), colourSpaceOf(frame), frame.color_range == AVCOL_RANGE_JPEG,
            width, height};
        if ((!scaler && !rows) || scaled != wanted) {
            scaler.reset(); // its threads end before the next one's start
            rows = rowConversionFor(frame, width, height, target);
            processors = processorCount();
            if (!rows)
                scaler.reset(makeScaler(frame, width, height));
            scaled = wanted;
        }
        if (rows) {
            buffer->lockBaseAddress();
            convertInBands(frame, static_cast<std::uint8_t*>(buffer->baseAddress()), std::ptrdiff_t(buffer->bytesPerRow()));
            buffer->unlockBaseAddress();
            return buffer;
        }
        // The pooled buffer is the destination itself: lent to libswscale for this
        // call under a reference that frees nothing.
        AVFrame& destination = *converted;
        destination.width = width;
        destination.height = height;
        destination.format = target;
        destination.data[0] = static_cast<std::uint8_t*>(buffer->baseAddress());
        destination.linesize[0] = int(buffer->bytesPerRow());
        destination.buf[0] = av_buffer_create(destination.data[0], buffer->bytesPerRow() * std::size_t(height), [](void*, std::uint8_t*) { },
            nullptr, 0);
        if (!destination.buf[0])
            throw AssetReaderError(Kind::cannotDecode, "Out of memory.");
        buffer->lockBaseAddress();
        const int result = sws_scale_frame(scaler.get(), &destination, &frame);
        buffer->unlockBaseAddress();
        av_frame_unref(&destination);
        // A pooled buffer keeps an earlier frame's pixels: never hand it out unconverted.
        if (result < 0)
            throw AssetReaderError(Kind::cannotDecode, "The frame cannot be converted: " + ffmpegText(result));
        return buffer;
    }

    // The decoded picture itself, under a reference of its own, when it is in the
    // planar format; else a copy converted into it (another subsampling or depth).
    std::shared_ptr<PixelBuffer> handOn(const AVFrame& frame)
    {
        if (!writesAsDecoded(frame))
            throw AssetReaderError(Kind::unsupported, "The picture cannot be handed on as decoded.");
        FramePointer picture;
        if (frame.format == target) {
            picture.reset(av_frame_clone(&frame));
            if (!picture)
                throw AssetReaderError(Kind::cannotDecode, "Out of memory.");
        } else if (frame.format == AV_PIX_FMT_YUV422P10LE && target == AV_PIX_FMT_YUV420P) {
            // A ProRes 422 recording into H.264 or HEVC: our own narrowing, a
            // fraction of libswscale's time for this pair.
            picture = pooledPicture(frame.width, frame.height);
            detail::convertYUV422P10ToYUV420P(frame.data, frame.linesize, frame.width, frame.height, picture->data, picture->linesize);
        } else {
            const Made wanted {frame.width, frame.height, AVPixelFormat(frame.format), 0, false, frame.width, frame.height};
            if (!scaler || scaled != wanted) {
                scaler.reset(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height, target,
                    SWS_BICUBIC, nullptr, nullptr, nullptr));
                if (!scaler)
                    throw AssetReaderError(Kind::cannotDecode, "The frame cannot be converted.");
                scaled = wanted;
            }
            picture = makeFrame();
            picture->format = target;
            picture->width = frame.width;
            picture->height = frame.height;
            if (const int result = av_frame_get_buffer(picture.get(), 0); result < 0)
                throw AssetReaderError(Kind::cannotDecode, "Out of memory.");
            if (const int result = sws_scale_frame(scaler.get(), picture.get(), &frame); result < 0)
                throw AssetReaderError(Kind::cannotDecode, "The frame cannot be converted: " + ffmpegText(result));
        }
        std::shared_ptr<const AVFrame> owner(picture.release(), [](const AVFrame* held) {
            AVFrame* freed = const_cast<AVFrame*>(held);
            av_frame_free(&freed);
        });
        PixelBuffer::Plane planes[3];
        for (int plane = 0; plane < 3; ++plane) {
            if (owner->linesize[plane] <= 0)
                throw AssetReaderError(Kind::cannotDecode, "The picture's rows run backwards.");
            planes[plane] = {owner->data[plane], std::size_t(owner->linesize[plane])};
        }
        auto buffer = PixelBuffer::makeOverPlanes(owner->width, owner->height, planar, planes, owner);
        if (!buffer)
            throw AssetReaderError(Kind::cannotDecode, "The picture cannot be handed on.");
        return buffer;
    }

    FramePointer pooledPicture(int width, int height)
    {
        constexpr int alignment = 64;
        const int size = av_image_get_buffer_size(target, width, height, alignment);
        if (size < 0)
            throw AssetReaderError(Kind::cannotDecode, "The frame cannot be converted: " + ffmpegText(size));
        if (!pictures || picturesSize != size) {
            // Room past the last row for readers that load whole vectors.
            pictures.reset(av_buffer_pool_init(std::size_t(size) + alignment, nullptr));
            picturesSize = size;
        }
        FramePointer picture = makeFrame();
        if (pictures)
            picture->buf[0] = av_buffer_pool_get(pictures.get());
        if (!picture->buf[0])
            throw AssetReaderError(Kind::cannotDecode, "Out of memory.");
        if (av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data, target, width, height, alignment) < 0)
            throw AssetReaderError(Kind::cannotDecode, "The frame cannot be converted.");
        picture->format = target;
        picture->width = width;
        picture->height = height;
        return picture;
    }

    // Bands of rows side by side on the shared pool's workers and this thread, one
    // band a processor: each band is a few hundred rows, so a worker's start costs
    // little beside it, and a worker held back leaves its band to this thread.
    void convertInBands(const AVFrame& frame, std::uint8_t* destination, std::ptrdiff_t destinationStride) const
    {
        constexpr int fewestRowsABand = 64;
        const int height = frame.height;
        const int bands = std::clamp(height / fewestRowsABand, 1, processors);
        const auto band = [&](std::size_t index) {
            const int first = int(std::int64_t(height) * std::int64_t(index) / bands);
            const int last = int(std::int64_t(height) * std::int64_t(index + 1) / bands);
            rows->convert(frame.data, frame.linesize, frame.width, first, last - first, destination, destinationStride);
        };
        if (bands == 1)
            band(0);
        else
            platform::foundation::concurrentPerform(std::size_t(bands), band);
    }

    // A converter for `frame`'s size and format, slicing each picture across the CPUs
    // this process may run on.
    SwsContext* makeScaler(const AVFrame& frame, int width, int height) const
    {
        std::unique_ptr<SwsContext, ScalerFreer> context(sws_alloc_context());
        if (!context)
            throw AssetReaderError(Kind::cannotDecode, "Out of memory.");
        av_opt_set_int(context.get(), "srcw", frame.width, 0);
        av_opt_set_int(context.get(), "srch", frame.height, 0);
        av_opt_set_int(context.get(), "src_format", frame.format, 0);
        av_opt_set_int(context.get(), "dstw", width, 0);
        av_opt_set_int(context.get(), "dsth", height, 0);
        av_opt_set_int(context.get(), "dst_format", target, 0);
        av_opt_set_int(context.get(), "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(context.get(), "threads", conversionThreads(), 0);
        if (sws_init_context(context.get(), nullptr, nullptr) < 0)
            throw AssetReaderError(Kind::cannotDecode, "The frame cannot be converted.");
        // YUV sources: their own matrix and range, HD matrix when unsaid.
        const int* coefficients = sws_getCoefficients(colourSpaceOf(frame));
        sws_setColorspaceDetails(context.get(), coefficients, frame.color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16, 1 << 16);
        return context.release();
    }

    enum class Step { frame, end, cancelled };

    // One decoded frame with a time into `out`; the cancel flag is read between packets.
    Step decode(AVFrame& out, const std::atomic<bool>* cancelled, std::atomic<std::int64_t>& decodedFrames)
    {
        for (;;) {
            int result = avcodec_receive_frame(codec.get(), &out);
            if (result == 0) {
                decodedAny = true;
                if (ptsOf(out) == AV_NOPTS_VALUE) {
                    av_frame_unref(&out);
                    continue;
                }
                ++decodedFrames;
                return Step::frame;
            }
            if (result == AVERROR_EOF)
                return Step::end;
            if (result != AVERROR(EAGAIN))
                throw failure(result);
            if (demuxerEnded)
                return Step::end;
            if (cancelled && cancelled->load(std::memory_order_acquire))
                return Step::cancelled;
            result = av_read_frame(format.get(), packet.get());
            if (result == AVERROR_EOF) {
                endInput();
                continue;
            }
            if (result < 0) {
                if (endsWhereWritingStopped()) {
                    endInput();
                    continue;
                }
                // The demuxer refuses to read past the file's end ("partial file"):
                // a movie cut short, when its index lists more.
                if (endsBeforeIndex())
                    throw AssetReaderError(Kind::damaged, "The movie ends before the frames its index lists: " + ffmpegText(result));
                throw AssetReaderError(Kind::cannotDecode, ffmpegText(result));
            }
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            if (packet->dts != AV_NOPTS_VALUE)
                lastReadDts = lastReadDts == AV_NOPTS_VALUE ? packet->dts : std::max(lastReadDts, packet->dts);
            lastReadShort = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0 || isShorterThanIndexed(*packet);
            if (lastReadShort && fragmented && runsPastTheFile(*packet)) {
                // The frame the writer was writing when it stopped: the movie ends before it.
                av_packet_unref(packet.get());
                lastReadShort = false;
                endInput();
                continue;
            }
            const bool unwanted = skipBefore != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->duration > 0
                && packet->pts + packet->duration <= skipBefore;
            codec->skip_frame = unwanted ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            result = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (result < 0 && result != AVERROR(EAGAIN))
                throw failure(result);
        }
    }

    // Flushed once; the frames still inside the decoder come out before the end.
    void endInput()
    {
        demuxerEnded = true;
        if (const int result = avcodec_send_packet(codec.get(), nullptr); result < 0 && result != AVERROR_EOF)
            throw failure(result);
    }

    // Whether the packet's sample, as its index gives it, ends past the file's end.
    bool runsPastTheFile(const AVPacket& read) const
    {
        const AVIndexEntry* entry = read.dts == AV_NOPTS_VALUE ? nullptr : indexEntryAt(read.dts);
        const std::int64_t size = entry ? std::max<std::int64_t>(entry->size, read.size) : read.size;
        return fileLength >= 0 && read.pos >= 0 && read.pos + size > fileLength;
    }

    const AVIndexEntry* indexEntryAt(std::int64_t dts) const
    {
        const int index = av_index_search_timestamp(stream, dts, AVSEEK_FLAG_ANY);
        const AVIndexEntry* entry = index >= 0 ? avformat_index_get_entry(stream, index) : nullptr;
        return entry && entry->timestamp == dts ? entry : nullptr;
    }

    // Whether reading stopped where the writer of a fragmented movie did: the
    // sample listed after the last one read lies past the file's end. A crash
    // leaves such a movie's last fragment with its sample list and part of its
    // frames; the whole frames before it are the recording.
    bool endsWhereWritingStopped() const
    {
        if (!fragmented || fileLength < 0)
            return false;
        const AVIndexEntry* next = lastReadDts == AV_NOPTS_VALUE
            ? avformat_index_get_entry(stream, 0)
            : avformat_index_get_entry_from_timestamp(stream, lastReadDts + 1, AVSEEK_FLAG_ANY);
        return next && next->pos + next->size > fileLength;
    }

    // Whether the packet holds fewer bytes than the index gives its sample: the
    // file ends inside it.
    bool isShorterThanIndexed(const AVPacket& read) const
    {
        const AVIndexEntry* entry = read.dts == AV_NOPTS_VALUE ? nullptr : indexEntryAt(read.dts);
        return entry && entry->size > read.size;
    }

    // A decoding failure; a damaged movie when the packet last read was cut short.
    AssetReaderError failure(int result) const
    {
        if (lastReadShort)
            return AssetReaderError(Kind::damaged, "The movie ends inside a frame its index lists: " + ffmpegText(result));
        return AssetReaderError(Kind::cannotDecode, ffmpegText(result));
    }

    // At the end of the file: whether its index lists samples after the last one
    // read. A fragmented file's index lists the fragments it holds, so a recording
    // cut between fragments ends with its index.
    bool endsBeforeIndex() const
    {
        if (lastReadShort)
            return true;
        if (endsWhereWritingStopped())
            return false;
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0 || lastReadDts == AV_NOPTS_VALUE)
            return false;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        return last && last->timestamp > lastReadDts;
    }

    void seek(std::int64_t timestamp)
    {
        int result = av_seek_frame(format.get(), stream->index, timestamp, AVSEEK_FLAG_BACKWARD);
        if (result < 0) {
            // Before the first key frame: start from the first indexed sample.
            const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
            result = av_seek_frame(format.get(), stream->index, first ? first->timestamp : 0, AVSEEK_FLAG_BACKWARD);
        }
        if (result < 0)
            throw AssetReaderError(Kind::cannotDecode, "Cannot seek: " + ffmpegText(result));
        avcodec_flush_buffers(codec.get());
        demuxerEnded = false;
        forget();
    }

    void forget()
    {
        av_frame_unref(current.get());
        av_frame_unref(lookahead.get());
        hasCurrent = hasLookahead = lookaheadEnded = false;
        currentBuffer.reset();
    }

    // Whether seeking skips frames: a key frame at or before `timestamp` lies past
    // the frame that decoding forward would give next.
    bool keyFrameBetween(std::int64_t timestamp) const
    {
        const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(stream, timestamp, AVSEEK_FLAG_BACKWARD);
        // Without a lookahead, the next frame starts where the current one's duration ends.
        const std::int64_t next = hasLookahead ? ptsOf(*lookahead)
                                               : (inStoredOrder && currentDuration > 0 ? currentPts + currentDuration : currentPts);
        return entry && (entry->flags & AVINDEX_KEYFRAME) && entry->timestamp > next;
    }
};

std::shared_ptr<PixelBufferPool> makeFramePool(AssetSize size, FourCharCode pixelFormat, const std::optional<Dictionary>& attributes)
{
    const auto width = std::int64_t(size.width);
    const auto height = std::int64_t(size.height);
    // Sizes come from files: capped before anything is allocated for them.
    if (width <= 0 || height <= 0 || width > PixelBuffer::maximumSide || height > PixelBuffer::maximumSide
        || width * height > PixelBuffer::maximumPixelCount)
        throw AssetReaderError(Kind::unsupported, "The picture size is not supported.");
    if (avPixelFormat(pixelFormat) == AV_PIX_FMT_NONE)
        throw AssetReaderError(Kind::unsupported, "The pixel format " + fourCharCodeDescription(pixelFormat) + " is not supported.");
    Dictionary poolAttributes = attributes.value_or(Dictionary {});
    poolAttributes[kCVPixelBufferWidthKey] = width;
    poolAttributes[kCVPixelBufferHeightKey] = height;
    poolAttributes[kCVPixelBufferPixelFormatTypeKey] = pixelFormat;
    std::shared_ptr<PixelBufferPool> pool;
    if (PixelBufferPool::create(nullptr, &poolAttributes, pool) != kCVReturnSuccess || !pool)
        throw AssetReaderError(Kind::unsupported, "No pixel buffers can be made.");
    return pool;
}

FrameDecoder::FrameDecoder() = default;
FrameDecoder::~FrameDecoder() = default;

std::unique_ptr<FrameDecoder> FrameDecoder::open(const AssetTrack& track, FourCharCode pixelFormat, std::optional<AssetSize> size,
    const std::optional<Dictionary>& poolAttributes, Access access)
{
    if (track.sourceURL().empty() || track.streamIndex() < 0)
        throw AssetReaderError(Kind::unsupported, "The track belongs to no file.");
    if (track.mediaType() != MediaType::video)
        throw AssetReaderError(Kind::unsupported, "Only video tracks are decoded.");
    return open(track.sourceURL(), track.streamIndex(), pixelFormat, size.value_or(track.naturalSize()), poolAttributes, access);
}

std::unique_ptr<FrameDecoder> FrameDecoder::open(const std::filesystem::path& file, int streamIndex, FourCharCode pixelFormat, Access access)
{
    if (file.empty() || streamIndex < 0)
        throw AssetReaderError(Kind::unsupported, "The track belongs to no file.");
    return open(file, streamIndex, pixelFormat, std::nullopt, std::nullopt, access);
}

std::unique_ptr<FrameDecoder> FrameDecoder::open(const std::filesystem::path& file, int streamIndex, FourCharCode pixelFormat,
    std::optional<AssetSize> size, const std::optional<Dictionary>& poolAttributes, Access access)
{
    std::unique_ptr<FrameDecoder> decoder(new FrameDecoder());
    decoder->m_context = std::make_unique<Context>();
    Context& context = *decoder->m_context;
    context.format = openInputFile(file);
    AVFormatContext* format = context.format.get();
    if (!videoSizesWithinCaps(*format))
        throw AssetReaderError(Kind::unsupported, "The picture size is not supported.");
    probeStreams(*format);
    int result = 0;
    if (streamIndex >= int(format->nb_streams))
        throw AssetReaderError(Kind::cannotOpen, "The track is missing from the file.");
    context.stream = format->streams[streamIndex];
    if (std::string_view(format->iformat->name) == "mov,mp4,m4a,3gp,3g2,mj2" && isFragmentedMovie(file)) {
        context.fragmented = true;
        context.fileLength = avio_size(format->pb);
    }
    if (context.stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        throw AssetReaderError(Kind::unsupported, "Only video tracks are decoded.");
    // Only this stream's packets are wanted.
    for (unsigned index = 0; index < format->nb_streams; ++index)
        if (int(index) != streamIndex)
            format->streams[index]->discard = AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(context.stream->codecpar->codec_id);
    if (!codec)
        throw AssetReaderError(Kind::unsupported, std::string("No decoder for ") + avcodec_get_name(context.stream->codecpar->codec_id) + ".");
    context.codec.reset(avcodec_alloc_context3(codec));
    if (!context.codec || avcodec_parameters_to_context(context.codec.get(), context.stream->codecpar) < 0)
        throw AssetReaderError(Kind::cannotOpen, "The decoder cannot be set up.");
    context.codec->pkt_timebase = context.stream->time_base;
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(context.codec->codec_id))
        context.inStoredOrder = !(descriptor->props & AV_CODEC_PROP_REORDER);
#if defined(__SANITIZE_THREAD__)
    // FFmpeg is not built for ThreadSanitizer: its worker threads hand frames over
    // through synchronisation the sanitizer cannot see, so checked builds decode on
    // the calling thread alone.
    context.codec->thread_count = 1;
    (void)access;
#else
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(context.codec->codec_id);
    if (descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) && access != Access::stream) {
        // Pictures that stand alone are each split across every processor: frame
        // threads would only add a pipeline of whole pictures in flight, which
        // delays the first frame (each thread's picture is allocated and decoded
        // before any comes out) and is thrown away at every seek.
        context.codec->thread_count = conversionThreads();
        context.codec->thread_type = FF_THREAD_SLICE;
    } else if (access == Access::stream) {
        // A picture a processor: no picture is split, which costs a 1080p ProRes
        // decoder about a tenth less work than slices do, and no thread waits on
        // the others' slices.
        context.codec->thread_count = conversionThreads();
        context.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else {
        // Few frame threads (see Access and the counts above).
        context.codec->thread_count
            = std::min(access == Access::random ? randomAccessFrameThreads : sequentialFrameThreads, conversionThreads());
        context.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
#endif
    context.codec->max_pixels = PixelBuffer::maximumPixelCount;
    if ((result = avcodec_open2(context.codec.get(), codec, nullptr)) < 0)
        throw AssetReaderError(Kind::cannotOpen, ffmpegText(result));
    context.packet.reset(av_packet_alloc());
    if (!context.packet)
        throw AssetReaderError(Kind::cannotOpen, "Out of memory.");

    const AssetSize natural {double(context.stream->codecpar->width), double(context.stream->codecpar->height)};
    if (planarPixelFormat(pixelFormat) != AV_PIX_FMT_NONE) {
        if ((size && *size != natural) || refusesDecodedPictures(*context.stream->codecpar))
            throw AssetReaderError(Kind::unsupported, "The track's pictures cannot be handed on as decoded.");
        context.planar = pixelFormat;
        context.target = planarPixelFormat(pixelFormat);
        return decoder;
    }
    context.target = avPixelFormat(pixelFormat);
    // Each picture is converted whole into its buffer before it is handed out.
    Dictionary attributes = poolAttributes.value_or(Dictionary {});
    attributes[kPixelBufferPixelsWrittenWholeKey] = true;
    context.pool = makeFramePool(size.value_or(natural), pixelFormat, attributes);
    return decoder;
}

void FrameDecoder::seek(MediaTime start)
{
    Context& context = *m_context;
    if (!start.isNumeric() || start <= MediaTime::zero()) {
        context.start = std::numeric_limits<std::int64_t>::min();
        return;
    }
    // The key frame at or before the start; frames before it are decoded and dropped.
    const AVRational base = context.stream->time_base;
    context.start = av_rescale_rnd(start.value, base.den, std::int64_t(start.timescale) * base.num, AV_ROUND_DOWN);
    context.seek(context.start);
    ++m_seeks;
}

std::optional<FrameDecoder::Frame> FrameDecoder::next()
{
    Context& context = *m_context;
    context.skipBefore = AV_NOPTS_VALUE;
    AVFrame* frame = context.decoded.get();
    for (;;) {
        if (context.decode(*frame, nullptr, m_decodedFrames) != Context::Step::frame) {
            // A damaged file may hold a track whose packets are all missing or
            // undecodable: that is a failure, never an empty end.
            if (!context.decodedAny)
                throw AssetReaderError(Kind::cannotDecode, "No frames could be decoded.");
            // A file cut short between two samples decodes cleanly to its cut: only
            // its index tells that frames are missing.
            if (context.demuxerEnded && context.endsBeforeIndex())
                throw AssetReaderError(Kind::damaged, "The movie ends before the frames its index lists.");
            return std::nullopt;
        }
        if (Context::ptsOf(*frame) < context.start) {
            av_frame_unref(frame);
            continue;
        }
        // The decoder's picture goes back to it as soon as it is converted.
        auto result = context.frameOf(*frame, context.convert(*frame));
        av_frame_unref(frame);
        return result;
    }
}

std::optional<FrameDecoder::Frame> FrameDecoder::frame(MediaTime time)
{
    Context& context = *m_context;
    if (!time.isNumeric())
        return std::nullopt;
    const AVRational base = context.stream->time_base;
    const std::int64_t target = av_rescale_rnd(time.value, base.den, std::int64_t(time.timescale) * base.num, AV_ROUND_DOWN);
    context.skipBefore = target;

    if (context.hasCurrent && target >= context.currentPts) {
        const bool insideCurrent = context.lookaheadEnded || (context.hasLookahead && target < Context::ptsOf(*context.lookahead))
            || (!context.hasLookahead && context.withinCurrentDuration(target));
        if (!insideCurrent && context.keyFrameBetween(target)) {
            context.seek(target);
            ++m_seeks;
        }
    } else {
        context.seek(target);
        ++m_seeks;
    }

    auto step = [&](AVFrame& into) {
        switch (context.decode(into, m_cancelled, m_decodedFrames)) {
        case Context::Step::frame:
            return true;
        case Context::Step::end:
            return false;
        case Context::Step::cancelled:
            throw Context::Step::cancelled;
        }
        return false;
    };
    try {
        if (!context.hasCurrent) {
            if (!step(*context.lookahead))
                return std::nullopt;
            context.advance();
            context.hasCurrent = true;
        }
        for (;;) {
            // The current frame's own duration may settle it without the next one.
            if (!context.hasLookahead && context.withinCurrentDuration(target))
                break;
            if (!context.hasLookahead && !context.lookaheadEnded) {
                if (step(*context.lookahead))
                    context.hasLookahead = true;
                else
                    context.lookaheadEnded = true;
            }
            if (!context.hasLookahead || Context::ptsOf(*context.lookahead) > target)
                break;
            context.advance();
        }
    } catch (Context::Step) {
        // Cancelled mid-way: nothing half-read is kept.
        context.forget();
        return std::nullopt;
    }
    // Past the last frame's own duration there is nothing (a cut-off file ends early).
    if (context.lookaheadEnded && context.currentDuration > 0 && target >= context.currentPts + context.currentDuration)
        return std::nullopt;
    if (!context.currentBuffer) {
        context.currentBuffer = context.convert(*context.current);
        // Only its times are needed from now on.
        av_frame_unref(context.current.get());
    }
    return context.frameOf(context.currentPts, context.currentDuration, context.currentBuffer);
}

}
