#include "Platform/Graphics/TIFFWriter.hpp"

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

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

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}

void writeTIFF(const CIImage& image, const std::filesystem::path& path)
{
    const Rect extent = image.extent();
    const auto width = std::int64_t(std::ceil(extent.size.width));
    const auto height = std::int64_t(std::ceil(extent.size.height));
    if (width <= 0 || height <= 0 || !std::isfinite(extent.size.width) || !std::isfinite(extent.size.height))
        throw std::runtime_error("The image has no pixels to write.");
    std::shared_ptr<media::PixelBuffer> raster;
    if (media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32RGBA, nullptr, raster) != media::kCVReturnSuccess || !raster)
        throw std::runtime_error("The image is too large to write.");
    ImageContext::make()->render(image, *raster, Rect {extent.origin, {double(width), double(height)}});

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_TIFF);
    if (!codec)
        throw std::runtime_error("No TIFF encoder is available.");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!context || !frame || !packet)
        throw std::runtime_error("Out of memory.");
    context->width = int(width);
    context->height = int(height);
    context->pix_fmt = AV_PIX_FMT_RGBA;
    context->time_base = {1, 1};
    av_opt_set(context->priv_data, "compression_algo", "lzw", 0);
    if (int result = avcodec_open2(context.get(), codec, nullptr); result < 0)
        throw std::runtime_error("The TIFF encoder cannot be opened: " + errorText(result));

    frame->width = int(width);
    frame->height = int(height);
    frame->format = AV_PIX_FMT_RGBA;
    if (int result = av_frame_get_buffer(frame.get(), 0); result < 0)
        throw std::runtime_error("Out of memory: " + errorText(result));
    // The renderer's pixels are premultiplied; TIFF's unassociated alpha is not.
    for (std::int64_t y = 0; y < height; ++y) {
        const auto* from = static_cast<const std::uint8_t*>(raster->baseAddress()) + y * raster->bytesPerRow();
        auto* to = frame->data[0] + y * frame->linesize[0];
        for (std::int64_t x = 0; x < width; ++x, from += 4, to += 4) {
            const int alpha = from[3];
            for (int channel = 0; channel < 3; ++channel)
                to[channel] = alpha == 0 ? 0 : std::uint8_t(std::min(255, (from[channel] * 255 + alpha / 2) / alpha));
            to[3] = std::uint8_t(alpha);
        }
    }
    if (int result = avcodec_send_frame(context.get(), frame.get()); result < 0)
        throw std::runtime_error("The image cannot be encoded: " + errorText(result));
    if (int result = avcodec_receive_packet(context.get(), packet.get()); result < 0)
        throw std::runtime_error("The image cannot be encoded: " + errorText(result));

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(packet->data), packet->size);
    file.close();
    if (!file)
        throw std::runtime_error("The file " + path.string() + " cannot be written.");
}

}
