#include "Platform/Graphics/ImageDestination.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelFormat.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <memory>

namespace platform::graphics {

namespace {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Straight alpha from premultiplied components, rounded to nearest, so that the
// decoder's premultiplication gives the stored value back.
std::uint8_t unpremultiply(std::uint8_t component, std::uint8_t alpha)
{
    if (alpha == 255)
        return component;
    if (alpha == 0)
        return 0;
    unsigned value = (unsigned(component) * 255 + alpha / 2) / alpha;
    return std::uint8_t(value > 255 ? 255 : value);
}

}

std::optional<std::vector<std::uint8_t>> ImageDestination::tiffData(const Image& image)
{
    if (image.isEmpty())
        return std::nullopt;
    return tiffData(*image.raster());
}

std::optional<std::vector<std::uint8_t>> ImageDestination::tiffData(const media::PixelBuffer& premultiplied)
{
    const int width = int(premultiplied.width()), height = int(premultiplied.height());
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_TIFF);
    if (!codec)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!context || !frame || !packet)
        return std::nullopt;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGBA;
    context->time_base = AVRational { 1, 1 };
    av_opt_set(context->priv_data, "compression_algo", "lzw", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return std::nullopt;

    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_RGBA;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return std::nullopt;
    const auto layout = media::pixelLayout(premultiplied.pixelFormat());
    for (int y = 0; y < height; ++y) {
        const auto* from = static_cast<const std::uint8_t*>(premultiplied.baseAddress()) + std::size_t(y) * premultiplied.bytesPerRow();
        std::uint8_t* to = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            const auto alpha = from[layout.alpha];
            to[0] = unpremultiply(from[layout.red], alpha);
            to[1] = unpremultiply(from[layout.green], alpha);
            to[2] = unpremultiply(from[layout.blue], alpha);
            to[3] = alpha;
        }
    }
    frame->pts = 0;

    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0)
        return std::nullopt;
    if (avcodec_receive_packet(context.get(), packet.get()) < 0 || packet->size <= 0)
        return std::nullopt;
    return std::vector<std::uint8_t>(packet->data, packet->data + packet->size);
}

}
