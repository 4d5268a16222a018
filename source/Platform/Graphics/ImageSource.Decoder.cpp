#include "Platform/Graphics/ImageSource.Decoder.hpp"

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelBuffer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace platform::graphics {

namespace {

const std::shared_ptr<const ColorSpace>& sRGB()
{
    static const auto space = ColorSpace::createWithName(kCGColorSpaceSRGB);
    return space;
}

}

// Named, not anonymous: ImageDecoder::State holds it.
namespace detail {

struct MemoryReader {
    ImageData data;
    std::int64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        const auto total = std::int64_t(self->data->size());
        const auto count = std::min<std::int64_t>(size, total - self->position);
        if (count <= 0)
            return AVERROR_EOF;
        std::memcpy(buffer, self->data->data() + self->position, std::size_t(count));
        self->position += count;
        return int(count);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        const auto total = std::int64_t(self->data->size());
        std::int64_t target = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return total;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = self->position + offset;
            break;
        case SEEK_END:
            target = total + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0 || target > total)
            return AVERROR(EINVAL);
        self->position = target;
        return target;
    }
};

}

using detail::MemoryReader;

namespace {

void premultiplyARGB(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 4) {
        const unsigned alpha = row[0];
        if (alpha == 255)
            continue;
        for (int c = 1; c < 4; ++c)
            row[c] = std::uint8_t((row[c] * alpha + 127) / 255);
    }
}

}

std::optional<ImageData> readImageFile(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > ImageLimits::maximumFileSize)
        return std::nullopt;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(size));
    if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(size)))
        return std::nullopt;
    return ImageData(std::move(bytes));
}

struct ImageDecoder::State {
    MemoryReader reader;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    bool demuxerEnded = false;
    bool decoderEnded = false;

    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // The next decoded frame into `frame`; false at the end or on an error.
    bool receive()
    {
        for (;;) {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0)
                return true;
            if (result != AVERROR(EAGAIN) || decoderEnded)
                return false;
            if (demuxerEnded)
                return false;
            result = av_read_frame(format, packet);
            if (result < 0) {
                // Flushed once; every frame still inside comes out before the end.
                demuxerEnded = true;
                if (avcodec_send_packet(codec, nullptr) < 0)
                    return false;
                continue;
            }
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet);
                continue;
            }
            result = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (result < 0 && result != AVERROR(EAGAIN))
                return false;
        }
    }
};

ImageDecoder::ImageDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) { }

ImageDecoder::~ImageDecoder() = default;

std::unique_ptr<ImageDecoder> ImageDecoder::open(ImageData data, const Whitelist& whitelist)
{
    if (!data || data->empty())
        return nullptr;
    auto state = std::make_unique<State>();
    state->reader.data = std::move(data);
    constexpr int bufferSize = 1 << 15;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer)
        return nullptr;
    state->io = avio_alloc_context(buffer, bufferSize, 0, &state->reader, &MemoryReader::read, nullptr, &MemoryReader::seek);
    if (!state->io) {
        av_free(buffer);
        return nullptr;
    }
    state->format = avformat_alloc_context();
    if (!state->format)
        return nullptr;
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    // A whitelist that cannot be set fails the open: never open without it.
    AVDictionary* options = nullptr;
    if ((whitelist.formats && av_dict_set(&options, "format_whitelist", whitelist.formats, 0) < 0)
        || (whitelist.codecs && av_dict_set(&options, "codec_whitelist", whitelist.codecs, 0) < 0)) {
        av_dict_free(&options);
        return nullptr;
    }
    const AVInputFormat* forced = whitelist.forcedFormat ? av_find_input_format(whitelist.forcedFormat) : nullptr;
    int result = avformat_open_input(&state->format, nullptr, forced, &options);
    av_dict_free(&options);
    if (result < 0) {
        // avformat_open_input frees the context on failure.
        state->format = nullptr;
        return nullptr;
    }

    const AVCodec* decoder = nullptr;
    state->streamIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (state->streamIndex < 0 || !decoder)
        return nullptr;
    const AVCodecParameters* parameters = state->format->streams[state->streamIndex]->codecpar;
    if ((parameters->width || parameters->height) && !ImageLimits::allows(parameters->width, parameters->height))
        return nullptr;
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, parameters) < 0)
        return nullptr;
    // The decoder itself refuses pictures beyond the limit before allocating them.
    state->codec->max_pixels = ImageLimits::maximumPixelCount;
    state->codec->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    if (whitelist.codecs && av_dict_set(&codecOptions, "codec_whitelist", whitelist.codecs, 0) < 0) {
        av_dict_free(&codecOptions);
        return nullptr;
    }
    result = avcodec_open2(state->codec, decoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (result < 0)
        return nullptr;
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame)
        return nullptr;
    return std::unique_ptr<ImageDecoder>(new ImageDecoder(std::move(state)));
}

std::shared_ptr<const Image> ImageDecoder::nextImage()
{
    State& state = *m_state;
    if (!state.receive())
        return nullptr;
    AVFrame* frame = state.frame;
    struct Unref {
        AVFrame* frame;
        ~Unref() { av_frame_unref(frame); }
    } unref {frame};
    if (!ImageLimits::allows(frame->width, frame->height))
        return nullptr;

    std::shared_ptr<media::PixelBuffer> raster;
    if (media::PixelBuffer::create(frame->width, frame->height, media::kCVPixelFormatType_32ARGB, nullptr, raster) != 0 || !raster)
        return nullptr;
    state.scaler = sws_getCachedContext(state.scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
        frame->height, AV_PIX_FMT_ARGB, SWS_POINT, nullptr, nullptr, nullptr);
    if (!state.scaler)
        return nullptr;
    std::uint8_t* planes[4] = {static_cast<std::uint8_t*>(raster->baseAddress()), nullptr, nullptr, nullptr};
    int strides[4] = {int(raster->bytesPerRow()), 0, 0, 0};
    if (sws_scale(state.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
        return nullptr;
    for (int y = 0; y < frame->height; ++y)
        premultiplyARGB(planes[0] + std::size_t(y) * raster->bytesPerRow(), frame->width);
    ++m_decodedCount;
    return Image::make(std::move(raster), sRGB());
}

}
