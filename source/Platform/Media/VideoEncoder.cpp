#include "Platform/Media/VideoEncoder.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Media/VideoSettings.hpp"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace platform::media::detail {

namespace {

constexpr std::array<std::string_view, 2> x26xProperties {"AllowFrameReordering", "Quality"};
constexpr std::array<std::string_view, 1> proresAWProperties {"RealTime"};

constexpr std::uint32_t tag(const char (&text)[5])
{
    return MKTAG(text[0], text[1], text[2], text[3]);
}

const VideoEncoderSpec specs[] = {
    {"avc1", "libx264", AV_PIX_FMT_YUV420P, FF_PROFILE_UNKNOWN, nullptr, 0, x26xProperties},
    {"hvc1", "libx265", AV_PIX_FMT_YUV420P, FF_PROFILE_UNKNOWN, nullptr, tag("hvc1"), x26xProperties},
    {"apcn", "prores_aw", AV_PIX_FMT_YUV422P10LE, FF_PROFILE_PRORES_STANDARD, nullptr, tag("apcn"), proresAWProperties},
    {"apch", "prores_aw", AV_PIX_FMT_YUV422P10LE, FF_PROFILE_PRORES_HQ, nullptr, tag("apch"), proresAWProperties},
    {"apcs", "prores_aw", AV_PIX_FMT_YUV422P10LE, FF_PROFILE_PRORES_LT, nullptr, tag("apcs"), proresAWProperties},
    {"apco", "prores_aw", AV_PIX_FMT_YUV422P10LE, FF_PROFILE_PRORES_PROXY, nullptr, tag("apco"), proresAWProperties},
    {"ap4h", "prores_ks", AV_PIX_FMT_YUVA444P10LE, FF_PROFILE_UNKNOWN, "4444", tag("ap4h"), {}},
};

int threadCount()
{
#if defined(__SANITIZE_THREAD__)
    // FFmpeg and the x26x libraries are not built for ThreadSanitizer; checked
    // builds encode on the encoding thread alone.
    return 1;
#else
    // One more than the processors this process may run on, as FFmpeg's own
    // automatic count: a frame-threaded encoder then always has a frame ready when a
    // worker frees up. x264's own choice, half again as many as the processors, is
    // the same on two and costs more on eight: the extra frames in flight wait on
    // each other's rows, and their wake-ups and memory (about 30 MiB at 720p) cost
    // a tenth of the export's time there.
    const std::int64_t processors = platform::foundation::availableProcessorCount();
    return int(std::min<std::int64_t>(16, processors > 1 ? processors + 1 : 1));
#endif
}

}

const VideoEncoderSpec* videoEncoderSpec(std::string_view codecType)
{
    for (auto& spec : specs)
        if (spec.codecType == codecType)
            return &spec;
    return nullptr;
}

namespace {

int encodedSide(const VideoEncoderSpec& spec, int side)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(spec.pixelFormat);
    const bool fullChroma = descriptor && descriptor->log2_chroma_w == 0 && descriptor->log2_chroma_h == 0;
    return fullChroma ? side : side + (side & 1);
}

}

int encodedWidth(const VideoEncoderSpec& spec, int width)
{
    return encodedSide(spec, width);
}

int encodedHeight(const VideoEncoderSpec& spec, int height)
{
    return encodedSide(spec, height);
}

double constantRateFactor(double quality)
{
    quality = std::clamp(quality, 0.0, 1.0);
    return 51.0 * std::sqrt(1.0 - quality);
}

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

CodecContextPtr openVideoEncoder(const VideoEncoderSpec& spec, int width, int height, const Dictionary& compression,
    bool globalHeader, std::string& error, bool trial, std::optional<int> threads)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.encoderName);
    if (!codec) {
        error = std::string("No ") + spec.encoderName + " encoder.";
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        error = "Out of memory.";
        return nullptr;
    }
    context->width = width;
    context->height = height;
    context->pix_fmt = spec.pixelFormat;
    context->time_base = AVRational {1, 90000};
    // Nominal only (times come from the samples), but without it x264 takes the
    // time base for the frame rate and picks a level for 90000 frames a second.
    context->framerate = AVRational {60, 1};
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = trial ? 1 : threads.value_or(threadCount());
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    context->profile = spec.profile;
    if (spec.profileOption)
        av_dict_set(&options, "profile", spec.profileOption, 0);
    std::string x265Parameters = "log-level=error";
#if defined(__SANITIZE_THREAD__)
    trial = true;
#endif
    if (trial)
        x265Parameters += ":pools=none:frame-threads=1";
    const bool isX26x = spec.codecType == "avc1" || spec.codecType == "hvc1";
    if (isX26x) {
        if (auto reordering = boolValue(compression, AVVideoAllowFrameReorderingKey); reordering && !*reordering) {
            context->max_b_frames = 0;
            x265Parameters += ":bframes=0";
        }
        if (auto quality = numberValue(compression, AVVideoQualityKey)) {
            // FFmpeg reads the number in the C locale whatever the process's is.
            char crf[32] = {};
            std::to_chars(crf, crf + sizeof crf - 1, constantRateFactor(*quality), std::chars_format::fixed, 2);
            av_dict_set(&options, "crf", crf, 0);
        }
    }
    if (spec.codecType == "hvc1")
        av_dict_set(&options, "x265-params", x265Parameters.c_str(), 0);
    // prores_aw keeps up with real time as it is; "RealTime" asks nothing more of it.

    const int result = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = std::string("The ") + spec.encoderName + " encoder does not open at " + std::to_string(width) + "x"
            + std::to_string(height) + ": " + ffmpegErrorText(result);
        return nullptr;
    }
    return context;
}

}
