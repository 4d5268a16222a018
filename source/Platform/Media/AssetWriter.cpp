#include "Platform/Media/AssetWriter.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PlatformException.hpp"
#include "Platform/Media/RowConversion.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoEncoder.hpp"
#include "Platform/Media/VideoSettings.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <array>
#include <limits>
#include <mutex>

namespace platform::media {

using detail::ffmpegErrorText;

namespace {

constexpr AVRational trackTimeBase {1, 90000};

AVPixelFormat avPixelFormat(FourCharCode format)
{
    switch (format) {
    case kCVPixelFormatType_32ARGB:
        return AV_PIX_FMT_ARGB;
    case kCVPixelFormatType_32BGRA:
        return AV_PIX_FMT_BGRA;
    case kCVPixelFormatType_32RGBA:
        return AV_PIX_FMT_RGBA;
    case kCVPixelFormatType_32ABGR:
        return AV_PIX_FMT_ABGR;
    case kCVPixelFormatType_420YpCbCr8Planar:
        return AV_PIX_FMT_YUV420P;
    case kCVPixelFormatType_422YpCbCr10Planar:
        return AV_PIX_FMT_YUV422P10LE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

std::string metadataNumber(double value)
{
    char digits[64];
    auto result = value == std::floor(value) && std::abs(value) < 1e15
        ? std::to_chars(digits, digits + sizeof digits, std::int64_t(value))
        : std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

// The text a metadata item is written with: the pixel-density dictionary as JSON
// in the order every reader of the system expects, other values as text.
std::optional<std::string> metadataText(const MetadataItem& item)
{
    if (auto text = std::any_cast<std::string>(&item.value))
        return *text;
    if (auto dictionary = std::any_cast<Dictionary>(&item.value)) {
        std::string json = "{";
        for (const char* key : {"widthPixels", "heightPixels", "widthPoints", "heightPoints"}) {
            auto value = numberValue(*dictionary, key);
            if (!value)
                return std::nullopt;
            if (json.size() > 1)
                json += ",";
            json += "\"" + std::string(key) + "\":" + metadataNumber(*value);
        }
        return json + "}";
    }
    if (auto value = numberValue(item.value))
        return metadataNumber(*value);
    return std::nullopt;
}

std::optional<std::int64_t> integerSetting(const Dictionary& settings, const std::string& key)
{
    auto value = numberValue(settings, key);
    if (!value || !std::isfinite(*value) || *value != std::floor(*value))
        return std::nullopt;
    return std::int64_t(*value);
}

// Repeats the last column and row of a w×h picture into the w'×h' frame around it.
void repeatEdges(AVFrame& frame, int width, int height)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const int bytes = (descriptor->comp[0].depth + 7) / 8;
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(frame.format));
    for (int plane = 0; plane < planes; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int shiftX = chroma ? descriptor->log2_chroma_w : 0;
        const int shiftY = chroma ? descriptor->log2_chroma_h : 0;
        const int filledWidth = AV_CEIL_RSHIFT(width, shiftX);
        const int filledHeight = AV_CEIL_RSHIFT(height, shiftY);
        const int fullWidth = AV_CEIL_RSHIFT(frame.width, shiftX);
        const int fullHeight = AV_CEIL_RSHIFT(frame.height, shiftY);
        std::uint8_t* data = frame.data[plane];
        const int stride = frame.linesize[plane];
        if (filledWidth < fullWidth)
            for (int row = 0; row < filledHeight; ++row) {
                std::uint8_t* line = data + std::ptrdiff_t(row) * stride;
                for (int column = filledWidth; column < fullWidth; ++column)
                    std::memcpy(line + column * bytes, line + (filledWidth - 1) * bytes, std::size_t(bytes));
            }
        for (int row = filledHeight; row < fullHeight; ++row)
            std::memcpy(data + std::ptrdiff_t(row) * stride, data + std::ptrdiff_t(filledHeight - 1) * stride,
                std::size_t(fullWidth * bytes));
    }
}

}

std::string AssetWriterError::description() const
{
    static const char* names[] = {"unsupportedFileType", "invalidURL", "invalidState", "cannotOpen", "cannotEncode", "cannotWrite"};
    return "AssetWriterError." + std::string(names[int(m_kind)]) + ": " + m_reason;
}

// --- Input

struct AssetWriterInput::State {
    struct Item {
        std::shared_ptr<SampleBuffer> sample;
        std::int64_t pts;
    };

    // At most `queueCapacity` items in a fixed ring: taking a sample allocates nothing.
    struct Queue {
        std::array<Item, queueCapacity> items;
        std::size_t first = 0;
        std::size_t count = 0;

        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        void push_back(Item item)
        {
            items[(first + count) % queueCapacity] = std::move(item);
            ++count;
        }
        Item take()
        {
            Item item = std::move(items[first]);
            first = (first + 1) % queueCapacity;
            --count;
            return item;
        }
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    Queue queue;
    // Samples the queue takes at most (see `queueLimit()`).
    std::size_t capacity = AssetWriterInput::queueCapacity;
    bool attached = false;
    bool accepting = false;
    bool finished = false;
    bool finishRequested = false;
    bool stopRequested = false;
    bool paused = false;
    std::optional<MediaTime> sessionStart;
    std::int64_t lastPts = std::numeric_limits<std::int64_t>::min();
    // The readiness observers last heard; only the encoding thread changes it.
    // None before the first report, which tells the queue as it is then: a queue
    // filled before the encoding thread first looked is reported not ready too.
    std::optional<bool> reportedReady;
    std::vector<std::weak_ptr<std::function<void(bool)>>> observers;

    bool isReadyLocked() const { return accepting && !finished && queue.size() < capacity; }
    // What the readiness observers hear: not ready once the queue is full, ready
    // again only when it has drained to half. A writer that runs behind its source
    // would otherwise turn ready and not ready again with every frame.
    bool reportableReadyLocked() const
    {
        if (!accepting || finished)
            return false;
        if (!reportedReady)
            return queue.size() < capacity;
        return *reportedReady ? queue.size() < capacity : queue.size() <= capacity / 2;
    }

    // The encoding thread only. The list of live observers is kept between calls,
    // so a readiness change allocates nothing once it has room.
    void notify(bool ready)
    {
        {
            std::lock_guard guard(mutex);
            for (auto it = observers.begin(); it != observers.end();) {
                if (auto observer = it->lock()) {
                    live.push_back(std::move(observer));
                    ++it;
                } else {
                    it = observers.erase(it);
                }
            }
        }
        for (auto& observer : live)
            (*observer)(ready);
        live.clear();
    }
    std::vector<std::shared_ptr<std::function<void(bool)>>> live;
};

AssetWriterInput::AssetWriterInput(std::string mediaType, std::optional<Dictionary> outputSettings)
    : m_mediaType(std::move(mediaType))
    , m_outputSettings(std::move(outputSettings))
    , m_state(std::make_shared<State>())
{
}

AssetWriterInput::~AssetWriterInput() = default;

std::shared_ptr<AssetWriterInput> AssetWriterInput::make(const std::string& mediaType, std::optional<Dictionary> outputSettings)
{
    auto invalid = [](const std::string& reason) { return PlatformException(NSInvalidArgumentException, reason); };
    if (mediaType != AVMediaTypeVideo)
        throw invalid("Media type " + mediaType + " is not supported: the writer takes video alone");
    if (!outputSettings)
        throw invalid("Output settings are required for video");
    const Dictionary& settings = *outputSettings;
    auto codec = settings.find(AVVideoCodecKey);
    const std::string* codecType = codec == settings.end() ? nullptr : std::any_cast<std::string>(&codec->second);
    if (!codecType)
        throw invalid("Output settings must name a video codec");
    if (!detail::videoEncoderSpec(*codecType))
        throw invalid("Video codec type " + *codecType + " is not supported");
    auto width = integerSetting(settings, AVVideoWidthKey);
    auto height = integerSetting(settings, AVVideoHeightKey);
    if (!width || !height || *width <= 0 || *height <= 0 || *width > PixelBuffer::maximumSide || *height > PixelBuffer::maximumSide)
        throw invalid("Output settings must give a positive width and height");
    if (auto compression = settings.find(AVVideoCompressionPropertiesKey); compression != settings.end()) {
        auto properties = std::any_cast<Dictionary>(&compression->second);
        if (!properties)
            throw invalid("Compression properties must be a dictionary");
        const auto supported = detail::videoEncoderSpec(*codecType)->properties;
        for (auto& [key, value] : *properties)
            if (std::find(supported.begin(), supported.end(), key) == supported.end())
                throw invalid("Compression property " + key + " is not supported for video codec type " + *codecType);
    }
    std::shared_ptr<AssetWriterInput> input(new AssetWriterInput(mediaType, std::move(outputSettings)));
    // A picture of the track's size at 4 bytes a pixel, as a screen's arrive.
    const auto pictureBytes = std::size_t(*width) * std::size_t(*height) * 4;
    input->m_state->capacity = std::clamp(queueBytes / pictureBytes, minimumQueueCapacity, queueCapacity);
    return input;
}

bool AssetWriterInput::isReadyForMoreMediaData() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->isReadyLocked();
}

std::size_t AssetWriterInput::queueLimit() const
{
    return m_state->capacity;
}

std::size_t AssetWriterInput::queuedSampleCount() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->queue.size();
}

std::size_t AssetWriterInput::room() const
{
    std::lock_guard guard(m_state->mutex);
    const auto& state = *m_state;
    return state.isReadyLocked() && state.sessionStart ? state.capacity - state.queue.size() : 0;
}

AssetWriterInput::Observation AssetWriterInput::observeReadiness(std::function<void(bool)> observer)
{
    auto held = std::make_shared<std::function<void(bool)>>(std::move(observer));
    std::lock_guard guard(m_state->mutex);
    m_state->observers.push_back(held);
    return held;
}

bool AssetWriterInput::append(const std::shared_ptr<SampleBuffer>& sample)
{
    if (!sample)
        return false;
    auto buffer = sample->imageBuffer();
    const MediaTime time = sample->presentationTimeStamp();
    if (!buffer || avPixelFormat(buffer->pixelFormat()) == AV_PIX_FMT_NONE || !time.isNumeric())
        return false;
    State& state = *m_state;
    {
        std::lock_guard guard(state.mutex);
        if (!state.isReadyLocked() || !state.sessionStart)
            return false;
        const MediaTime offset = time - *state.sessionStart;
        if (!offset.isNumeric() || offset < MediaTime::zero() || offset.timescale <= 0)
            return false;
        const std::int64_t pts = av_rescale_rnd(offset.value, trackTimeBase.den, offset.timescale, AV_ROUND_NEAR_INF);
        if (pts <= state.lastPts)
            return false;
        state.lastPts = pts;
        state.queue.push_back({sample, pts});
    }
    state.wake.notify_one();
    return true;
}

void AssetWriterInput::markAsFinished()
{
    {
        std::lock_guard guard(m_state->mutex);
        m_state->finished = true;
    }
    m_state->wake.notify_one();
}

void AssetWriterInput::setEncodingPaused(bool paused)
{
    {
        std::lock_guard guard(m_state->mutex);
        m_state->paused = paused;
    }
    m_state->wake.notify_one();
}

std::string AssetWriterInput::debugDescription() const
{
    std::string codec = "none";
    if (m_outputSettings)
        if (auto found = m_outputSettings->find(AVVideoCodecKey); found != m_outputSettings->end())
            if (auto text = std::any_cast<std::string>(&found->second))
                codec = *text;
    std::size_t queued;
    {
        std::lock_guard guard(m_state->mutex);
        queued = m_state->queue.size();
    }
    return "<AssetWriterInput: " + m_mediaType + ", codec " + codec + ", " + std::to_string(m_metadata.size()) + " metadata items, "
        + std::to_string(queued) + " queued>";
}

// --- Writer

// Named, not anonymous: members of AssetWriter::Engine hold them.
namespace detail {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One encoder with the pictures it is fed and the converter into them.
struct Lane {
    detail::CodecContextPtr encoder;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    AVPixelFormat scalerSource = AV_PIX_FMT_NONE;
    int scalerSourceWidth = 0;
    int scalerSourceHeight = 0;
    // The picture size asked for; the encoder's may be one larger (even).
    int width = 0;
    int height = 0;
    // The pictures handed to the encoder, reused: a frame-threaded encoder still
    // holds the latest few, so the next picture goes into the first one it let
    // go of, and a new one is made only while the encoder takes more (warm-up).
    std::vector<std::unique_ptr<AVFrame, FrameDeleter>> frames;
    AVFrame* frame = nullptr;
    PacketPtr packet {av_packet_alloc()};

    // A thread's lane (see Engine): the sample handed to it and what became of it,
    // under the input's lock.
    enum class Stage { idle, queued, done };
    Stage stage = Stage::idle;
    AssetWriterInput::State::Item item;
    std::int64_t duration = 0;
    bool encoded = false;
    std::exception_ptr failure;
    std::condition_variable wake;
    std::thread thread;

    void open(detail::CodecContextPtr opened)
    {
        encoder = std::move(opened);
        if (!packet)
            throw AssetWriterError(AssetWriterError::Kind::cannotOpen, "Out of memory.");
        frame = addFrame(AssetWriterError::Kind::cannotOpen);
    }

    AVFrame* addFrame(AssetWriterError::Kind failure)
    {
        std::unique_ptr<AVFrame, FrameDeleter> made(av_frame_alloc());
        if (!made)
            throw AssetWriterError(failure, "Out of memory.");
        made->format = encoder->pix_fmt;
        made->width = encoder->width;
        made->height = encoder->height;
        made->color_primaries = AVCOL_PRI_BT709;
        made->color_trc = AVCOL_TRC_BT709;
        made->colorspace = AVCOL_SPC_BT709;
        made->color_range = AVCOL_RANGE_MPEG;
        if (const int result = av_frame_get_buffer(made.get(), 0); result < 0)
            throw AssetWriterError(failure, "No frame: " + ffmpegErrorText(result));
        frames.push_back(std::move(made));
        return frames.back().get();
    }

    // A frame the encoder holds no more. Never `av_frame_make_writable`: it would
    // allocate and copy a whole picture each time only to have it overwritten.
    AVFrame* writableFrame()
    {
        for (const auto& candidate : frames)
            if (av_frame_is_writable(candidate.get()))
                return candidate.get();
        return addFrame(AssetWriterError::Kind::cannotEncode);
    }

    // The sample's picture into a frame for the encoder, its time set.
    void convert(const AssetWriterInput::State::Item& sample)
    {
        auto buffer = sample.sample->imageBuffer();
        buffer->lockBaseAddress(PixelBuffer::kCVPixelBufferLock_ReadOnly);
        struct Unlock {
            PixelBuffer& buffer;
            ~Unlock() { buffer.unlockBaseAddress(PixelBuffer::kCVPixelBufferLock_ReadOnly); }
        } unlock {*buffer};
        frame = writableFrame();
        frame->pts = sample.pts;
        // A decoded picture in the encoder's own format is copied as it is.
        if (buffer->planeCount() > 0 && avPixelFormat(buffer->pixelFormat()) == encoder->pix_fmt && buffer->width() == width
            && buffer->height() == height) {
            const std::uint8_t* planes[4] {};
            int strides[4] {};
            for (std::size_t plane = 0; plane < buffer->planeCount(); ++plane) {
                planes[plane] = static_cast<const std::uint8_t*>(buffer->baseAddressOfPlane(plane));
                strides[plane] = int(buffer->bytesPerRowOfPlane(plane));
            }
            av_image_copy(frame->data, frame->linesize, planes, strides, encoder->pix_fmt, width, height);
            if (width != frame->width || height != frame->height)
                repeatEdges(*frame, width, height);
            return;
        }
        // A picture of the track's size into 10-bit 4:2:2 (ProRes 422) or 8-bit
        // 4:2:0 (H.264, HEVC) takes the direct conversion; any other goes through libswscale.
        const bool direct = (encoder->pix_fmt == AV_PIX_FMT_YUV422P10LE || encoder->pix_fmt == AV_PIX_FMT_YUV420P)
            && buffer->width() == width && buffer->height() == height;
        if (direct)
            if (auto order = detail::byteOrderOf(buffer->pixelFormat())) {
                const auto* pixels = static_cast<const std::uint8_t*>(buffer->baseAddress());
                const auto stride = std::ptrdiff_t(buffer->bytesPerRow());
                if (encoder->pix_fmt == AV_PIX_FMT_YUV420P)
                    detail::convertToYUV420P(pixels, stride, *order, width, height, frame->data, frame->linesize);
                else
                    detail::convertToYUV422P10(pixels, stride, *order, width, height, frame->data, frame->linesize);
                if (width != frame->width || height != frame->height)
                    repeatEdges(*frame, width, height);
                return;
            }
        scale(*buffer);
    }

    void scale(const PixelBuffer& buffer)
    {
        using Kind = AssetWriterError::Kind;
        const AVPixelFormat source = avPixelFormat(buffer.pixelFormat());
        if (!scaler || source != scalerSource || buffer.width() != scalerSourceWidth || buffer.height() != scalerSourceHeight) {
            scaler.reset(sws_alloc_context());
            if (!scaler)
                throw AssetWriterError(Kind::cannotEncode, "Out of memory.");
            av_opt_set_int(scaler.get(), "srcw", buffer.width(), 0);
            av_opt_set_int(scaler.get(), "srch", buffer.height(), 0);
            av_opt_set_int(scaler.get(), "src_format", source, 0);
            av_opt_set_int(scaler.get(), "dstw", width, 0);
            av_opt_set_int(scaler.get(), "dsth", height, 0);
            av_opt_set_int(scaler.get(), "dst_format", encoder->pix_fmt, 0);
            // Plain bicubic, as the CLI converts: accurate rounding takes the
            // converter off its fast paths for a sixth of a frame's time, for
            // differences far below what ProRes itself keeps.
            av_opt_set_int(scaler.get(), "sws_flags", SWS_BICUBIC, 0);
#if !defined(__SANITIZE_THREAD__)
            av_opt_set_int(scaler.get(), "threads", std::min<std::int64_t>(8, platform::foundation::availableProcessorCount()), 0);
#endif
            if (sws_init_context(scaler.get(), nullptr, nullptr) < 0)
                throw AssetWriterError(Kind::cannotEncode, "The frame cannot be converted.");
            // RGB is full range; a decoded picture is video range already.
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scaler.get(), coefficients, buffer.planeCount() > 0 ? 0 : 1, coefficients, 0, 0, 1 << 16, 1 << 16);
            scalerSource = source;
            scalerSourceWidth = buffer.width();
            scalerSourceHeight = buffer.height();
        }
        const std::uint8_t* planes[4] = {static_cast<const std::uint8_t*>(buffer.baseAddress()), nullptr, nullptr, nullptr};
        int strides[4] = {int(buffer.bytesPerRow()), 0, 0, 0};
        for (std::size_t plane = 0; plane < buffer.planeCount(); ++plane) {
            planes[plane] = static_cast<const std::uint8_t*>(buffer.baseAddressOfPlane(plane));
            strides[plane] = int(buffer.bytesPerRowOfPlane(plane));
        }
        sws_scale(scaler.get(), planes, strides, 0, buffer.height(), frame->data, frame->linesize);
        if (width != frame->width || height != frame->height)
            repeatEdges(*frame, width, height);
    }

    // One picture encoded and let go before any sample comes: the first frame's
    // memory (the picture, the encoder's scratch, the packet) is touched here,
    // as the lane starts, instead of inside a live recording's first frames, where
    // its page faults would hold the queue. The encoder keeps nothing from frame to
    // frame (intra-only, no delay), so the movie is as without it.
    void warm()
    {
        const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        if (!format)
            return;
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
            const bool chroma = plane == 1 || plane == 2;
            const int rows = chroma ? AV_CEIL_RSHIFT(frame->height, format->log2_chroma_h) : frame->height;
            std::memset(frame->data[plane], 0, std::size_t(frame->linesize[plane]) * std::size_t(rows));
        }
        frame->pts = 0;
        if (avcodec_send_frame(encoder.get(), frame) < 0)
            return;
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0)
            av_packet_unref(packet.get());
    }

    // A thread's lane: the frame, encoded into `packet` (an intra-only encoder
    // without delay gives each frame's packet back at once).
    void encodeQueued()
    {
        convert(item);
        // The picture is in the lane's own frame now: it goes back to its pool
        // while this frame encodes, not after.
        item.sample.reset();
        using Kind = AssetWriterError::Kind;
        if (const int result = avcodec_send_frame(encoder.get(), frame); result < 0)
            throw AssetWriterError(Kind::cannotEncode, ffmpegErrorText(result));
        const int result = avcodec_receive_packet(encoder.get(), packet.get());
        if (result == AVERROR(EAGAIN))
            return;
        if (result < 0)
            throw AssetWriterError(Kind::cannotEncode, ffmpegErrorText(result));
        encoded = true;
    }
};

// Whether the codec's frames can be encoded each by an encoder of its own: no
// frame refers to another and each packet comes back for its frame at once.
bool encodesFramesApart(const AVCodec& codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) && !(codec.capabilities & AV_CODEC_CAP_DELAY);
}

}

using detail::encodesFramesApart;
using detail::FrameDeleter;
using detail::Lane;
using detail::PacketDeleter;
using detail::PacketPtr;
using detail::ScalerDeleter;

// What the encoding thread owns: FFmpeg's objects, the status and its observers.
// Held by the writer and by the thread, so whichever ends last frees it.
//
// Intra-only codecs (ProRes) encode in lanes, one for each processor this
// process may run on, each a thread converting and encoding whole frames with an
// encoder of its own, so every processor keeps busy and none waits on another;
// the encoding thread hands the queued samples out in turn and writes the
// packets in the same turn. Other codecs (x264 and x265 keep references between frames) encode in
// one lane on the encoding thread with the encoder's own threads.
// Starts the disk writes of the growing movie every few megabytes, as a copy of it
// would: a finished movie then has little left for whoever makes it durable (a
// recording's package flushes it), and a long recording never waits in the page
// cache as gigabytes nobody has begun to write.
namespace detail {

class WriteBehind {
public:
    WriteBehind() = default;
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Without a descriptor (the file cannot be read) nothing is started early.
    void open(const std::string& path) { m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

    // `position`: the bytes handed to the file so far.
    void wrote(std::int64_t position)
    {
        if (m_fd < 0 || position - m_started < step)
            return;
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_started = position;
    }

    void finish()
    {
        if (m_fd >= 0)
            ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }

private:
    static constexpr std::int64_t step = std::int64_t(8) << 20;
    int m_fd = -1;
    std::int64_t m_started = 0;
};

}

using detail::WriteBehind;

struct AssetWriter::Engine {
    struct FormatDeleter {
        void operator()(AVFormatContext* format) const
        {
            if (format && format->pb && !(format->oformat->flags & AVFMT_NOFILE))
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    };

    mutable std::mutex mutex;
    Status status = Status::unknown;
    std::exception_ptr error;
    std::vector<std::weak_ptr<std::function<void()>>> observers;
    std::function<void()> completion;

    std::shared_ptr<AssetWriterInput> input;
    std::shared_ptr<AssetWriterInput::State> inputState;

    // Encoding thread only (and the starting thread before it runs), except each
    // lane's hand-over fields, which are under the input's lock.
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    std::vector<std::unique_ptr<Lane>> lanes;
    // Lanes run threads of their own when there are several.
    bool threadedLanes = false;
    bool lanesStopping = false;
    // The lane the next sample goes to, and how many hold samples not yet written:
    // the oldest is `inFlight` lanes before the next.
    std::size_t nextLane = 0;
    std::size_t inFlight = 0;
    // What the muxer is given: a packet's bytes and times without its reference
    // (the muxer copies the bytes), so writing one allocates nothing.
    PacketPtr muxed;
    WriteBehind writeBehind;
    AVStream* stream = nullptr;
    int width = 0;
    int height = 0;
    // The spacing of the latest frames (track units): the muxer takes every sample's
    // duration from the next one's time but the last one's from its packet, and an
    // edit list would cut a last sample that lasts nothing.
    std::int64_t lastPts = AV_NOPTS_VALUE;
    std::int64_t frameDuration = 0;
    // The decode time of the packet written last (track units).
    std::int64_t lastDts = AV_NOPTS_VALUE;

    // Moves from unknown or writing only; observers run after the lock is released.
    bool changeStatus(Status newStatus, std::exception_ptr newError)
    {
        std::vector<std::shared_ptr<std::function<void()>>> live;
        {
            std::lock_guard guard(mutex);
            if (status == newStatus || (status != Status::unknown && status != Status::writing))
                return false;
            if (newStatus == Status::completed && status != Status::writing)
                return false;
            status = newStatus;
            error = std::move(newError);
            for (auto it = observers.begin(); it != observers.end();) {
                if (auto observer = it->lock()) {
                    live.push_back(std::move(observer));
                    ++it;
                } else {
                    it = observers.erase(it);
                }
            }
        }
        if (newStatus != Status::writing && inputState) {
            std::lock_guard guard(inputState->mutex);
            inputState->accepting = false;
            if (newStatus != Status::completed)
                inputState->stopRequested = true;
        }
        if (inputState)
            inputState->wake.notify_one();
        for (auto& observer : live)
            (*observer)();
        return true;
    }

    void open(const std::filesystem::path& url, const std::string& fileType, const std::optional<MediaTime>& fragmentInterval)
    {
        using Kind = AssetWriterError::Kind;
        const Dictionary& settings = *input->outputSettings();
        const auto& codecType = std::any_cast<const std::string&>(settings.at(AVVideoCodecKey));
        const detail::VideoEncoderSpec& spec = *detail::videoEncoderSpec(codecType);
        width = int(*integerSetting(settings, AVVideoWidthKey));
        height = int(*integerSetting(settings, AVVideoHeightKey));
        Dictionary compression;
        if (auto found = settings.find(AVVideoCompressionPropertiesKey); found != settings.end())
            compression = std::any_cast<const Dictionary&>(found->second);

        AVFormatContext* rawFormat = nullptr;
        const char* muxer = fileType == AVFileTypeMPEG4 ? "mp4" : "mov";
        int result = avformat_alloc_output_context2(&rawFormat, nullptr, muxer, nullptr);
        if (result < 0 || !rawFormat)
            throw AssetWriterError(Kind::cannotOpen, "No " + std::string(muxer) + " muxer: " + ffmpegErrorText(result));
        format.reset(rawFormat);

        // The encoders open first, so the stream receives their extradata with their parameters.
        const bool globalHeader = (format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        const int encodedWidth = detail::encodedWidth(spec, width);
        const int encodedHeight = detail::encodedHeight(spec, height);
        auto openLane = [&](std::optional<int> threads) {
            std::string error;
            auto encoder = detail::openVideoEncoder(spec, encodedWidth, encodedHeight, compression, globalHeader, error, false, threads);
            if (!encoder)
                throw AssetWriterError(Kind::cannotEncode, error);
            auto lane = std::make_unique<Lane>();
            lane->width = width;
            lane->height = height;
            lane->open(std::move(encoder));
            lanes.push_back(std::move(lane));
        };
        const auto processors = std::size_t(std::clamp<std::int64_t>(platform::foundation::availableProcessorCount(), 1, 16));
        // Decided from the codec, before any encoder opens: a trial encoder opened
        // and closed first would cost the start its set-up (x264 builds its cost
        // tables) for nothing.
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.encoderName);
        if (processors > 1 && codec && encodesFramesApart(*codec)) {
            // One lane a processor. Not one more: each encoder keeps a zeroed
            // output buffer of 16 bytes a pixel (33 MiB at 1080p), so a lane
            // costs the memory of four queued pictures, while the lanes at their
            // lower priority already fill whatever processor time the source leaves.
            while (lanes.size() < processors)
                openLane(1);
            threadedLanes = true;
        } else {
            // One lane: the encoder threads itself.
            openLane(std::nullopt);
        }
        const AVCodecContext& encoder = *lanes.front()->encoder;

        stream = avformat_new_stream(format.get(), nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, &encoder) < 0)
            throw AssetWriterError(Kind::cannotOpen, "The video track cannot be made.");
        stream->time_base = trackTimeBase;
        if (spec.tag)
            stream->codecpar->codec_tag = spec.tag;

        for (const MetadataItem& item : input->metadata())
            if (auto text = metadataText(item))
                av_dict_set(&format->metadata, item.key.c_str(), text->c_str(), 0);

        const std::string location = "file:" + url.string();
        // The index moved to the front at the end reads the file back by its name.
        av_freep(&format->url);
        format->url = av_strdup(location.c_str());
        if (!format->url)
            throw AssetWriterError(Kind::cannotOpen, "Out of memory.");
        result = avio_open2(&format->pb, location.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (result < 0)
            throw AssetWriterError(Kind::cannotOpen, "Cannot create " + url.string() + ": " + ffmpegErrorText(result));
        writeBehind.open(url.string());

        AVDictionary* options = nullptr;
        std::string movflags = "+use_metadata_tags+write_colr";
        if (fragmentInterval && fragmentInterval->isNumeric() && *fragmentInterval > MediaTime::zero()) {
            const std::int64_t microseconds = av_rescale(fragmentInterval->value, 1000000, fragmentInterval->timescale);
            av_dict_set_int(&options, "frag_duration", std::max<std::int64_t>(1, microseconds), 0);
            // Fragments carry no edit list: with reordered frames the presentation
            // times would start late by the reorder delay unless offsets may go negative.
            movflags += "+negative_cts_offsets";
        } else {
            // A whole movie carries its index (full duration, every sample) at the
            // front, so players start before the whole file has arrived.
            movflags += "+faststart";
        }
        av_dict_set(&options, "movflags", movflags.c_str(), 0);
        result = avformat_write_header(format.get(), &options);
        av_dict_free(&options);
        if (result < 0)
            throw AssetWriterError(Kind::cannotWrite, "The movie header cannot be written: " + ffmpegErrorText(result));

        muxed.reset(av_packet_alloc());
        if (!muxed)
            throw AssetWriterError(Kind::cannotOpen, "Out of memory.");
    }

    // Writes an encoded packet (encoder times) and lets it go.
    void write(AVPacket& packet, const AVCodecContext& encoder, std::int64_t duration)
    {
        auto toTrack = [&](std::int64_t time) {
            return time == AV_NOPTS_VALUE ? time : av_rescale_q(time, encoder.time_base, stream->time_base);
        };
        AVPacket& view = *muxed;
        view.data = packet.data;
        view.size = packet.size;
        view.flags = packet.flags;
        view.pts = toTrack(packet.pts);
        view.dts = toTrack(packet.dts);
        view.duration = packet.duration > 0 ? av_rescale_q(packet.duration, encoder.time_base, stream->time_base) : duration;
        view.pos = -1;
        view.stream_index = stream->index;
        // x265 stamps the first pictures' decode times with a reorder delay it measures
        // only once as many pictures as the delay have come in: a movie of one or two
        // pictures gets a time it never set, after the picture's own or out of reach,
        // which the muxer refuses. Such a picture is decoded when it is shown, or just
        // after the one before.
        if (view.pts != AV_NOPTS_VALUE
            && (view.dts == AV_NOPTS_VALUE || view.dts > view.pts || view.pts - view.dts > std::numeric_limits<std::int32_t>::max()
                || (lastDts != AV_NOPTS_VALUE && view.dts <= lastDts)))
            view.dts = lastDts == AV_NOPTS_VALUE ? view.pts : std::min(view.pts, lastDts + 1);
        lastDts = view.dts;
        const int result = av_write_frame(format.get(), &view);
        view.data = nullptr;
        view.size = 0;
        av_packet_unref(&packet);
        if (result < 0)
            throw AssetWriterError(AssetWriterError::Kind::cannotWrite, ffmpegErrorText(result));
        writeBehind.wrote(avio_tell(format->pb));
    }

    // One lane on this thread: sends a frame (or the end) and writes every packet
    // the encoder gives back.
    void encode(Lane& lane, AVFrame* frame)
    {
        using Kind = AssetWriterError::Kind;
        int result = avcodec_send_frame(lane.encoder.get(), frame);
        if (result < 0)
            throw AssetWriterError(Kind::cannotEncode, ffmpegErrorText(result));
        for (;;) {
            result = avcodec_receive_packet(lane.encoder.get(), lane.packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            if (result < 0)
                throw AssetWriterError(Kind::cannotEncode, ffmpegErrorText(result));
            write(*lane.packet, *lane.encoder, frameDuration);
        }
    }

    // The sample's duration in track units, or the spacing of the latest ones.
    void noteDuration(const AssetWriterInput::State::Item& item)
    {
        const MediaTime duration = item.sample->duration();
        if (duration.isNumeric() && duration > MediaTime::zero() && duration.timescale > 0)
            frameDuration = av_rescale_rnd(duration.value, trackTimeBase.den, duration.timescale, AV_ROUND_NEAR_INF);
        else if (lastPts != AV_NOPTS_VALUE)
            frameDuration = item.pts - lastPts;
        lastPts = item.pts;
    }

    void finish()
    {
        if (!threadedLanes)
            encode(*lanes.front(), nullptr);
        const int result = av_write_trailer(format.get());
        if (result < 0)
            throw AssetWriterError(AssetWriterError::Kind::cannotWrite, "The movie index cannot be written: " + ffmpegErrorText(result));
        avio_closep(&format->pb);
        writeBehind.finish();
    }

    // A lane's thread: encodes each sample handed to it.
    void runLane(Lane& lane)
    {
        // Each lane warms on its own thread, side by side and while the source
        // starts, so the start of writing does not wait for it.
        lane.warm();
        AssetWriterInput::State& state = *inputState;
        std::unique_lock lock(state.mutex);
        for (;;) {
            lane.wake.wait(lock, [&] { return lane.stage == Lane::Stage::queued || lanesStopping; });
            if (lanesStopping)
                return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                lane.encodeQueued();
            } catch (...) {
                failure = std::current_exception();
            }
            // A picture whose conversion failed goes back to its pool before the lane reports.
            lane.item.sample.reset();
            lock.lock();
            lane.failure = failure;
            lane.stage = Lane::Stage::done;
            state.wake.notify_one();
        }
    }

    void startLanes()
    {
        if (!threadedLanes)
            return;
        for (auto& lane : lanes)
            lane->thread = std::thread([this, &lane = *lane] { runLane(lane); });
    }

    void stopLanes()
    {
        {
            std::lock_guard guard(inputState->mutex);
            lanesStopping = true;
        }
        for (auto& lane : lanes) {
            lane->wake.notify_one();
            if (lane->thread.joinable())
                lane->thread.join();
        }
    }

    void run()
    {
        AssetWriterInput::State& state = *inputState;
        struct LanesStop {
            Engine& engine;
            ~LanesStop() { engine.stopLanes(); }
        } lanesStop {*this};
        try {
            startLanes();
            for (;;) {
                std::unique_lock lock(state.mutex);
                const bool ready = state.reportableReadyLocked();
                if (state.reportedReady != ready) {
                    state.reportedReady = ready;
                    lock.unlock();
                    state.notify(ready);
                    continue;
                }
                if (state.stopRequested) {
                    lock.unlock();
                    stopLanes();
                    // Cancelled: the file stays as far as it got, closed now rather than with the writer.
                    if (format && format->pb)
                        avio_closep(&format->pb);
                    return;
                }
                // The oldest lane's packet first, so packets go out in the samples' order.
                if (inFlight > 0) {
                    Lane& oldest = *lanes[(nextLane + lanes.size() - inFlight) % lanes.size()];
                    if (oldest.stage == Lane::Stage::done) {
                        lock.unlock();
                        if (oldest.failure)
                            std::rethrow_exception(oldest.failure);
                        if (oldest.encoded)
                            write(*oldest.packet, *oldest.encoder, oldest.duration);
                        oldest.encoded = false;
                        lock.lock();
                        oldest.stage = Lane::Stage::idle;
                        --inFlight;
                        continue;
                    }
                }
                if (!state.paused && !state.queue.empty()) {
                    if (!threadedLanes) {
                        auto item = state.queue.take();
                        lock.unlock();
                        Lane& lane = *lanes.front();
                        noteDuration(item);
                        lane.convert(item);
                        item.sample.reset();
                        encode(lane, lane.frame);
                        continue;
                    }
                    Lane& lane = *lanes[nextLane];
                    if (lane.stage == Lane::Stage::idle) {
                        lane.item = state.queue.take();
                        noteDuration(lane.item);
                        lane.duration = frameDuration;
                        lane.stage = Lane::Stage::queued;
                        nextLane = (nextLane + 1) % lanes.size();
                        ++inFlight;
                        lane.wake.notify_one();
                        continue;
                    }
                }
                if (state.finishRequested && state.queue.empty() && inFlight == 0) {
                    lock.unlock();
                    stopLanes();
                    finish();
                    if (changeStatus(Status::completed, nullptr)) {
                        std::function<void()> done;
                        {
                            std::lock_guard guard(mutex);
                            done = std::move(completion);
                        }
                        if (done)
                            done();
                    }
                    return;
                }
                state.wake.wait(lock);
            }
        } catch (...) {
            changeStatus(Status::failed, std::current_exception());
        }
    }
};

std::string_view AssetWriter::name(Status status)
{
    switch (status) {
    case Status::unknown:
        return "unknown";
    case Status::writing:
        return "writing";
    case Status::completed:
        return "completed";
    case Status::failed:
        return "failed";
    case Status::cancelled:
        return "cancelled";
    }
    return "unknown";
}

AssetWriter::AssetWriter(std::filesystem::path url, std::string fileType)
    : m_url(std::move(url))
    , m_fileType(std::move(fileType))
    , m_engine(std::make_shared<Engine>())
{
}

std::shared_ptr<AssetWriter> AssetWriter::make(std::filesystem::path url, const std::string& fileType)
{
    using Kind = AssetWriterError::Kind;
    if (fileType != AVFileTypeQuickTimeMovie && fileType != AVFileTypeMPEG4)
        throw AssetWriterError(Kind::unsupportedFileType, "The file type " + fileType + " is not supported.");
    if (!url.is_absolute() || url.filename().empty())
        throw AssetWriterError(Kind::invalidURL, "The output must be an absolute file path: " + url.string());
    return std::shared_ptr<AssetWriter>(new AssetWriter(std::move(url), fileType));
}

AssetWriter::~AssetWriter()
{
    // A writer let go while writing stops where it is, as a cancelled one does.
    m_engine->changeStatus(Status::cancelled, nullptr);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const
{
    if (!input || input->mediaType() != AVMediaTypeVideo)
        return false;
    std::lock_guard guard(m_engine->mutex);
    if (m_engine->status != Status::unknown || m_engine->input)
        return false;
    std::lock_guard inputGuard(input->m_state->mutex);
    return !input->m_state->attached;
}

void AssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input)
{
    if (!canAddInput(input))
        throw AssetWriterError(AssetWriterError::Kind::invalidState, "The input cannot be added.");
    std::lock_guard guard(m_engine->mutex);
    {
        std::lock_guard inputGuard(input->m_state->mutex);
        input->m_state->attached = true;
    }
    m_engine->input = input;
    m_engine->inputState = input->m_state;
}

std::vector<std::shared_ptr<AssetWriterInput>> AssetWriter::inputs() const
{
    std::lock_guard guard(m_engine->mutex);
    if (m_engine->input)
        return {m_engine->input};
    return {};
}

bool AssetWriter::startWriting()
{
    {
        std::lock_guard guard(m_engine->mutex);
        if (m_engine->status != Status::unknown || m_thread.joinable())
            return false;
    }
    try {
        if (!m_engine->input)
            throw AssetWriterError(AssetWriterError::Kind::invalidState, "The writer has no input.");
        m_engine->open(m_url, m_fileType, m_movieFragmentInterval);
    } catch (...) {
        m_engine->changeStatus(Status::failed, std::current_exception());
        return false;
    }
    {
        std::lock_guard guard(m_engine->inputState->mutex);
        m_engine->inputState->accepting = true;
    }
    m_thread = std::thread([engine = m_engine] { engine->run(); });
    m_engine->changeStatus(Status::writing, nullptr);
    return status() == Status::writing;
}

void AssetWriter::startSession(MediaTime sourceTime)
{
    if (!m_engine->inputState || !sourceTime.isNumeric())
        return;
    std::lock_guard guard(m_engine->inputState->mutex);
    if (!m_engine->inputState->sessionStart)
        m_engine->inputState->sessionStart = sourceTime;
}

void AssetWriter::finishWriting(std::function<void()> completion)
{
    {
        std::lock_guard guard(m_engine->mutex);
        if (m_engine->status != Status::writing)
            return;
        m_engine->completion = std::move(completion);
    }
    {
        std::lock_guard guard(m_engine->inputState->mutex);
        m_engine->inputState->finished = true;
        m_engine->inputState->finishRequested = true;
    }
    m_engine->inputState->wake.notify_one();
}

void AssetWriter::cancelWriting()
{
    m_engine->changeStatus(Status::cancelled, nullptr);
}

AssetWriter::Status AssetWriter::status() const
{
    std::lock_guard guard(m_engine->mutex);
    return m_engine->status;
}

std::exception_ptr AssetWriter::error() const
{
    std::lock_guard guard(m_engine->mutex);
    return m_engine->error;
}

AssetWriter::Observation AssetWriter::observeStatus(std::function<void()> observer)
{
    auto held = std::make_shared<std::function<void()>>(std::move(observer));
    std::lock_guard guard(m_engine->mutex);
    m_engine->observers.push_back(held);
    return held;
}

std::string AssetWriter::debugDescription() const
{
    std::lock_guard guard(m_engine->mutex);
    return "<AssetWriter: status " + std::string(name(m_engine->status)) + ", " + m_url.string() + ", " + m_fileType + ", "
        + std::to_string(m_engine->input ? 1 : 0) + " inputs>";
}

}
