#include "Platform/Media/AssetReader.hpp"

#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/InputFile.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <limits>

namespace platform::media {

namespace {

MediaTime timeOf(std::int64_t value, AVRational base)
{
    if (base.num == 1)
        return MediaTime::make(value, base.den);
    return MediaTime::make(av_rescale_q(value, base, AVRational {1, 1000000}), 1000000);
}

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
    default:
        return AV_PIX_FMT_NONE;
    }
}

FourCharCode requestedFormat(const std::optional<Dictionary>& settings)
{
    if (settings)
        if (auto value = numberValue(*settings, kCVPixelBufferPixelFormatTypeKey))
            return FourCharCode(*value);
    return kCVPixelFormatType_32ARGB;
}

// The size the settings ask for, when both sides are given.
std::optional<AssetSize> requestedSize(const std::optional<Dictionary>& settings)
{
    if (!settings)
        return std::nullopt;
    auto width = numberValue(*settings, kCVPixelBufferWidthKey);
    auto height = numberValue(*settings, kCVPixelBufferHeightKey);
    if (!width || !height)
        return std::nullopt;
    return AssetSize {*width, *height};
}

std::shared_ptr<PixelBufferPool> makePool(AssetSize size, FourCharCode format, const std::optional<Dictionary>& settings)
{
    const auto width = std::int64_t(size.width);
    const auto height = std::int64_t(size.height);
    // Sizes come from files: capped before anything is allocated for them.
    if (width <= 0 || height <= 0 || width > PixelBuffer::maximumSide || height > PixelBuffer::maximumSide
        || width * height > PixelBuffer::maximumPixelCount)
        throw AssetReaderError(AssetReaderError::Kind::unsupported, "The picture size is not supported.");
    if (avPixelFormat(format) == AV_PIX_FMT_NONE)
        throw AssetReaderError(AssetReaderError::Kind::unsupported, "The pixel format " + fourCharCodeDescription(format) + " is not supported.");
    Dictionary attributes = settings.value_or(Dictionary {});
    attributes[kCVPixelBufferWidthKey] = width;
    attributes[kCVPixelBufferHeightKey] = height;
    attributes[kCVPixelBufferPixelFormatTypeKey] = format;
    std::shared_ptr<PixelBufferPool> pool;
    if (PixelBufferPool::create(nullptr, &attributes, pool) != kCVReturnSuccess || !pool)
        throw AssetReaderError(AssetReaderError::Kind::unsupported, "No pixel buffers can be made.");
    return pool;
}

std::shared_ptr<SampleBuffer> wrap(std::shared_ptr<PixelBuffer> buffer, const SampleTimingInfo& timing)
{
    FormatDescription description;
    std::shared_ptr<SampleBuffer> sample;
    if (FormatDescription::createForImageBuffer(buffer.get(), description) != 0
        || SampleBuffer::createReadyWithImageBuffer(std::move(buffer), description, timing, sample) != 0 || !sample)
        throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "No sample buffer can be made.");
    return sample;
}

std::shared_ptr<PixelBuffer> takeBuffer(PixelBufferPool& pool)
{
    std::shared_ptr<PixelBuffer> buffer;
    if (pool.createPixelBuffer(buffer) != kCVReturnSuccess || !buffer)
        throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "No pixel buffer can be taken from the pool.");
    return buffer;
}

}

std::string AssetReaderError::description() const
{
    static const char* names[] = {"cannotOpen", "cannotDecode", "unsupported", "invalidState"};
    return "AssetReaderError." + std::string(names[int(m_kind)]) + ": " + m_reason;
}

// --- Outputs

AssetReaderOutput::~AssetReaderOutput() = default;

std::shared_ptr<SampleBuffer> AssetReaderOutput::copyNextSampleBuffer()
{
    auto reader = m_reader.lock();
    if (!reader)
        return nullptr;
    std::shared_ptr<SampleBuffer> sample;
    std::exception_ptr failure;
    bool endedNow = false;
    {
        std::lock_guard guard(m_producing);
        if (m_ended || m_closed || reader->status() != AssetReader::Status::reading)
            return nullptr;
        try {
            bool ended = false;
            sample = produce(ended);
            if (!sample && ended) {
                m_ended = true;
                endedNow = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Told with the output unlocked: the status change closes this output.
    if (failure)
        reader->changeStatus(AssetReader::Status::failed, failure);
    else if (endedNow)
        reader->outputEnded();
    return sample;
}

void AssetReaderOutput::prepareUnlessClosed(const Asset& asset, const MediaTimeRange& range)
{
    std::lock_guard guard(m_producing);
    if (!m_closed)
        prepare(asset, range);
}

void AssetReaderOutput::closeOnce()
{
    std::lock_guard guard(m_producing);
    if (m_closed)
        return;
    m_closed = true;
    close();
}

struct AssetReaderTrackOutput::Decoder {
    // Released last, after the decoder below it (the destructor's body runs first).
    FormatContextPointer format;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    // What `scaler` was made for.
    struct {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int outputWidth = 0;
        int outputHeight = 0;
    } scaled;
    AVFrame* converted = nullptr;
    int streamIndex = -1;
    AVRational timeBase {1, 1};
    MediaTime start = MediaTime::zero();
    std::optional<MediaTime> end;
    bool demuxerEnded = false;
    // Any frame out of the decoder, delivered or dropped as outside the time range.
    bool decodedAny = false;
    std::shared_ptr<PixelBufferPool> pool;
    AVPixelFormat target = AV_PIX_FMT_NONE;

    ~Decoder()
    {
        sws_freeContext(scaler);
        av_frame_free(&converted);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    std::shared_ptr<PixelBuffer> convert()
    {
        auto buffer = takeBuffer(*pool);
        const int width = buffer->width();
        const int height = buffer->height();
        const auto source = AVPixelFormat(frame->format);
        if (!scaler || scaled.width != frame->width || scaled.height != frame->height || scaled.format != source
            || scaled.outputWidth != width || scaled.outputHeight != height) {
            sws_freeContext(scaler);
            scaler = makeScaler(source, width, height);
            scaled = {frame->width, frame->height, source, width, height};
        }
        if (!converted && !(converted = av_frame_alloc()))
            throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "Out of memory.");
        // The pooled buffer is the destination itself: lent to libswscale for
        // this call under a reference that frees nothing.
        const std::size_t bytes = buffer->bytesPerRow() * std::size_t(height);
        converted->width = width;
        converted->height = height;
        converted->format = target;
        converted->data[0] = static_cast<std::uint8_t*>(buffer->baseAddress());
        converted->linesize[0] = int(buffer->bytesPerRow());
        converted->buf[0] = av_buffer_create(converted->data[0], bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
        if (!converted->buf[0])
            throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "Out of memory.");
        buffer->lockBaseAddress();
        const int result = sws_scale_frame(scaler, converted, frame);
        buffer->unlockBaseAddress();
        av_frame_unref(converted);
        // A pooled buffer keeps an earlier frame's pixels: never hand it out unconverted.
        if (result < 0)
            throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "The frame cannot be converted: " + ffmpegText(result));
        return buffer;
    }

    // A converter for the current frame's size and format, slicing each picture
    // across the CPUs this process may run on.
    SwsContext* makeScaler(AVPixelFormat source, int width, int height) const
    {
        SwsContext* context = sws_alloc_context();
        if (!context)
            throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "Out of memory.");
        av_opt_set_int(context, "srcw", frame->width, 0);
        av_opt_set_int(context, "srch", frame->height, 0);
        av_opt_set_int(context, "src_format", source, 0);
        av_opt_set_int(context, "dstw", width, 0);
        av_opt_set_int(context, "dsth", height, 0);
        av_opt_set_int(context, "dst_format", target, 0);
        av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(context, "threads", conversionThreads(), 0);
        if (sws_init_context(context, nullptr, nullptr) < 0) {
            sws_freeContext(context);
            throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "The frame cannot be converted.");
        }
        // YUV sources: their own matrix and range, HD matrix when unsaid.
        int space = frame->colorspace;
        if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB)
            space = frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(context, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16, 1 << 16);
        return context;
    }

    static int conversionThreads()
    {
#if defined(__SANITIZE_THREAD__)
        // FFmpeg is not built for ThreadSanitizer (see the decoder's threads).
        return 1;
#else
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return 1;
        return std::max(1, CPU_COUNT(&set));
#endif
    }
};

AssetReaderTrackOutput::AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track, std::optional<Dictionary> outputSettings)
    : m_track(std::move(track))
    , m_outputSettings(std::move(outputSettings))
{
}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::make(std::shared_ptr<AssetTrack> track, std::optional<Dictionary> outputSettings)
{
    return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(std::move(track), std::move(outputSettings)));
}

std::string AssetReaderTrackOutput::debugDescription() const
{
    return "<AssetReaderTrackOutput: " + m_track->debugDescription() + ", pixel format "
        + fourCharCodeDescription(requestedFormat(m_outputSettings)) + ">";
}

void AssetReaderTrackOutput::prepare(const Asset&, const MediaTimeRange& range)
{
    using Kind = AssetReaderError::Kind;
    if (m_track->sourceURL().empty() || m_track->streamIndex() < 0)
        throw AssetReaderError(Kind::unsupported, "The track belongs to no file.");
    if (m_track->mediaType() != MediaType::video)
        throw AssetReaderError(Kind::unsupported, "Only video tracks are decoded.");

    auto decoder = std::make_unique<Decoder>();
    decoder->format = openInputFile(m_track->sourceURL());
    if (!videoSizesWithinCaps(*decoder->format))
        throw AssetReaderError(Kind::unsupported, "The picture size is not supported.");
    probeStreams(*decoder->format);
    int result = 0;
    if (m_track->streamIndex() >= int(decoder->format->nb_streams))
        throw AssetReaderError(Kind::cannotOpen, "The track is missing from the file.");
    decoder->streamIndex = m_track->streamIndex();
    AVStream* stream = decoder->format->streams[decoder->streamIndex];
    decoder->timeBase = stream->time_base;
    // Only this stream's packets are wanted.
    for (unsigned index = 0; index < decoder->format->nb_streams; ++index)
        if (int(index) != decoder->streamIndex)
            decoder->format->streams[index]->discard = AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw AssetReaderError(Kind::unsupported, std::string("No decoder for ") + avcodec_get_name(stream->codecpar->codec_id) + ".");
    decoder->codec = avcodec_alloc_context3(codec);
    if (!decoder->codec || avcodec_parameters_to_context(decoder->codec, stream->codecpar) < 0)
        throw AssetReaderError(Kind::cannotOpen, "The decoder cannot be set up.");
    decoder->codec->pkt_timebase = stream->time_base;
#if defined(__SANITIZE_THREAD__)
    // FFmpeg is not built for ThreadSanitizer: its worker threads hand frames over
    // through synchronisation the sanitizer cannot see, so checked builds decode on
    // the reading thread alone.
    decoder->codec->thread_count = 1;
#else
    decoder->codec->thread_count = 0;
    decoder->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
#endif
    decoder->codec->max_pixels = PixelBuffer::maximumPixelCount;
    if ((result = avcodec_open2(decoder->codec, codec, nullptr)) < 0)
        throw AssetReaderError(Kind::cannotOpen, ffmpegText(result));
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->packet || !decoder->frame)
        throw AssetReaderError(Kind::cannotOpen, "Out of memory.");

    const FourCharCode format = requestedFormat(m_outputSettings);
    decoder->target = avPixelFormat(format);
    const AssetSize size = requestedSize(m_outputSettings).value_or(m_track->naturalSize());
    decoder->pool = makePool(size, format, m_outputSettings);

    decoder->start = range.start.isNumeric() ? range.start : MediaTime::zero();
    if (range.end().isNumeric())
        decoder->end = range.end();
    if (decoder->start > MediaTime::zero()) {
        // The key frame at or before the start; frames before it are decoded and dropped.
        const std::int64_t target = av_rescale_rnd(decoder->start.value, stream->time_base.den,
            std::int64_t(decoder->start.timescale) * stream->time_base.num, AV_ROUND_DOWN);
        if ((result = av_seek_frame(decoder->format.get(), decoder->streamIndex, target, AVSEEK_FLAG_BACKWARD)) < 0)
            throw AssetReaderError(Kind::cannotDecode, "Cannot seek: " + ffmpegText(result));
    }
    m_decoder = std::move(decoder);
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::produce(bool& ended)
{
    ended = true;
    using Kind = AssetReaderError::Kind;
    Decoder& decoder = *m_decoder;
    for (;;) {
        int result = avcodec_receive_frame(decoder.codec, decoder.frame);
        if (result == 0) {
            struct Unref {
                AVFrame* frame;
                ~Unref() { av_frame_unref(frame); }
            } unref {decoder.frame};
            decoder.decodedAny = true;
            std::int64_t pts = decoder.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = decoder.frame->pts;
            if (pts == AV_NOPTS_VALUE)
                continue;
            const MediaTime time = timeOf(pts, decoder.timeBase);
            if (time < decoder.start)
                continue;
            if (decoder.end && time >= *decoder.end)
                return nullptr;
            SampleTimingInfo timing {MediaTime::invalidTime(), time, MediaTime::invalidTime()};
            if (decoder.frame->pkt_duration > 0)
                timing.duration = timeOf(decoder.frame->pkt_duration, decoder.timeBase);
            return wrap(decoder.convert(), timing);
        }
        if (result == AVERROR_EOF || (result == AVERROR(EAGAIN) && decoder.demuxerEnded)) {
            // A damaged file may hold a track whose packets are all missing or
            // undecodable: that is a failure, never an empty success.
            if (!decoder.decodedAny)
                throw AssetReaderError(Kind::cannotDecode, "No frames could be decoded.");
            return nullptr;
        }
        if (result != AVERROR(EAGAIN))
            throw AssetReaderError(Kind::cannotDecode, ffmpegText(result));
        result = av_read_frame(decoder.format.get(), decoder.packet);
        if (result == AVERROR_EOF) {
            // Flushed once; the frames still inside the decoder come out before the end.
            decoder.demuxerEnded = true;
            if ((result = avcodec_send_packet(decoder.codec, nullptr)) < 0 && result != AVERROR_EOF)
                throw AssetReaderError(Kind::cannotDecode, ffmpegText(result));
            continue;
        }
        if (result < 0)
            throw AssetReaderError(Kind::cannotDecode, ffmpegText(result));
        if (decoder.packet->stream_index != decoder.streamIndex) {
            av_packet_unref(decoder.packet);
            continue;
        }
        result = avcodec_send_packet(decoder.codec, decoder.packet);
        av_packet_unref(decoder.packet);
        if (result < 0 && result != AVERROR(EAGAIN))
            throw AssetReaderError(Kind::cannotDecode, ffmpegText(result));
    }
}

void AssetReaderTrackOutput::close()
{
    m_decoder.reset();
}

std::shared_ptr<AssetReaderVideoCompositionOutput> AssetReaderVideoCompositionOutput::make(
    std::vector<std::shared_ptr<AssetTrack>> videoTracks, std::optional<Dictionary> videoSettings)
{
    return std::shared_ptr<AssetReaderVideoCompositionOutput>(
        new AssetReaderVideoCompositionOutput(std::move(videoTracks), std::move(videoSettings)));
}

std::string AssetReaderVideoCompositionOutput::debugDescription() const
{
    return "<AssetReaderVideoCompositionOutput: " + std::to_string(m_videoTracks.size()) + " video tracks, "
        + (m_videoComposition ? "with" : "without") + " a video composition>";
}

void AssetReaderVideoCompositionOutput::prepare(const Asset& asset, const MediaTimeRange& range)
{
    using Kind = AssetReaderError::Kind;
    if (!m_videoComposition)
        throw AssetReaderError(Kind::invalidState, "The output has no video composition.");
    const MediaTime frameDuration = m_videoComposition->frameDuration();
    if (!frameDuration.isNumeric() || frameDuration <= MediaTime::zero())
        throw AssetReaderError(Kind::unsupported, "The frame duration is not positive.");
    const AssetSize size = requestedSize(m_videoSettings).value_or(m_videoComposition->renderSize());
    m_pool = makePool(size, requestedFormat(m_videoSettings), m_videoSettings);
    const MediaTime start = range.start.isNumeric() ? range.start : MediaTime::zero();
    const MediaTime end = range.end().isNumeric() ? range.end() : asset.duration();
    m_range = MediaTimeRange::fromTo(start, end);
    m_nextFrame = 0;
}

std::shared_ptr<SampleBuffer> AssetReaderVideoCompositionOutput::produce(bool& ended)
{
    const MediaTime frameDuration = m_videoComposition->frameDuration();
    const MediaTime time = m_range.start + MediaTime::make(frameDuration.value * m_nextFrame, frameDuration.timescale);
    if (time >= m_range.end()) {
        ended = true;
        return nullptr;
    }
    auto buffer = takeBuffer(*m_pool);
    buffer->lockBaseAddress();
    const bool drawn = m_videoComposition->renderFrame(time, *buffer);
    buffer->unlockBaseAddress();
    // A frame the composition cannot draw yet is asked for again on the next read.
    if (!drawn)
        return nullptr;
    ++m_nextFrame;
    return wrap(std::move(buffer), {frameDuration, time, MediaTime::invalidTime()});
}

void AssetReaderVideoCompositionOutput::close()
{
    m_pool.reset();
}

// --- Reader

std::string_view AssetReader::name(Status status)
{
    switch (status) {
    case Status::unknown:
        return "unknown";
    case Status::reading:
        return "reading";
    case Status::completed:
        return "completed";
    case Status::failed:
        return "failed";
    case Status::cancelled:
        return "cancelled";
    }
    return "unknown";
}

std::shared_ptr<AssetReader> AssetReader::make(std::shared_ptr<Asset> asset)
{
    if (!asset)
        throw AssetReaderError(AssetReaderError::Kind::cannotOpen, "There is no asset.");
    return std::shared_ptr<AssetReader>(new AssetReader(std::move(asset)));
}

AssetReader::~AssetReader() = default;

std::vector<std::shared_ptr<AssetReaderOutput>> AssetReader::outputs() const
{
    std::lock_guard guard(m_mutex);
    return m_outputs;
}

bool AssetReader::canAddOutput(const std::shared_ptr<AssetReaderOutput>& output) const
{
    std::lock_guard guard(m_mutex);
    return output && m_status == Status::unknown && !output->m_reader.lock();
}

void AssetReader::addOutput(const std::shared_ptr<AssetReaderOutput>& output)
{
    if (!canAddOutput(output))
        throw AssetReaderError(AssetReaderError::Kind::invalidState, "The output cannot be added.");
    std::lock_guard guard(m_mutex);
    output->m_reader = weak_from_this();
    m_outputs.push_back(output);
}

MediaTimeRange AssetReader::timeRange() const
{
    std::lock_guard guard(m_mutex);
    return m_timeRange.value_or(MediaTimeRange {MediaTime::zero(), MediaTime::positiveInfinityTime()});
}

void AssetReader::setTimeRange(const MediaTimeRange& range)
{
    std::lock_guard guard(m_mutex);
    if (m_status == Status::unknown)
        m_timeRange = range;
}

bool AssetReader::startReading()
{
    std::vector<std::shared_ptr<AssetReaderOutput>> outputs;
    MediaTimeRange range = timeRange();
    {
        std::lock_guard guard(m_mutex);
        if (m_status != Status::unknown)
            return false;
        outputs = m_outputs;
    }
    try {
        if (outputs.empty())
            throw AssetReaderError(AssetReaderError::Kind::invalidState, "The reader has no outputs.");
        for (auto& output : outputs)
            output->prepareUnlessClosed(*m_asset, range);
    } catch (...) {
        changeStatus(Status::failed, std::current_exception());
        return false;
    }
    changeStatus(Status::reading, nullptr);
    return status() == Status::reading;
}

void AssetReader::cancelReading()
{
    changeStatus(Status::cancelled, nullptr);
}

AssetReader::Status AssetReader::status() const
{
    std::lock_guard guard(m_mutex);
    return m_status;
}

std::exception_ptr AssetReader::error() const
{
    std::lock_guard guard(m_mutex);
    return m_error;
}

AssetReader::Observation AssetReader::observeStatus(std::function<void()> observer)
{
    auto held = std::make_shared<std::function<void()>>(std::move(observer));
    std::lock_guard guard(m_mutex);
    m_observers.push_back(held);
    return held;
}

void AssetReader::changeStatus(Status status, std::exception_ptr error)
{
    std::vector<std::shared_ptr<std::function<void()>>> observers;
    std::vector<std::shared_ptr<AssetReaderOutput>> ending;
    {
        std::lock_guard guard(m_mutex);
        if (m_status == status || (m_status != Status::unknown && m_status != Status::reading))
            return;
        m_status = status;
        m_error = std::move(error);
        if (status != Status::reading)
            ending = m_outputs;
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (auto observer = it->lock()) {
                observers.push_back(std::move(observer));
                ++it;
            } else {
                it = m_observers.erase(it);
            }
        }
    }
    // Before the observers hear of the end, so that what they see ended holds nothing.
    for (auto& output : ending)
        output->closeOnce();
    for (auto& observer : observers)
        (*observer)();
}

void AssetReader::outputEnded()
{
    bool allEnded = true;
    {
        std::lock_guard guard(m_mutex);
        for (auto& output : m_outputs)
            allEnded = allEnded && output->m_ended;
    }
    if (allEnded)
        changeStatus(Status::completed, nullptr);
}

std::string AssetReader::debugDescription() const
{
    std::lock_guard guard(m_mutex);
    return "<AssetReader: status " + std::string(name(m_status)) + ", " + std::to_string(m_outputs.size()) + " outputs, "
        + m_asset->debugDescription() + ">";
}

}
