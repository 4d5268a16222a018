#pragma once

// Private to the platform media library's sources: the FFmpeg encoder behind each
// codec type, shared by the asset writer and the encoder query.

#include "Platform/Media/Attributes.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::media::detail {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct VideoEncoderSpec {
    std::string_view codecType;
    const char* encoderName;
    AVPixelFormat pixelFormat;
    // The profile: prores_aw reads the context's number, prores_ks its own
    // "profile" option; FF_PROFILE_UNKNOWN and nullptr leave the encoder's default.
    int profile;
    const char* profileOption;
    // The sample description's tag in the file; 0 for the muxer's choice.
    std::uint32_t tag;
    // Compression properties the encoder takes.
    std::span<const std::string_view> properties;
};

// The encoder description of a codec type ("avc1", "hvc1", "apcn", "ap4h"); nullptr for others.
const VideoEncoderSpec* videoEncoderSpec(std::string_view codecType);

// The size the encoder is opened at: with subsampled chroma odd sides are rounded
// up to even, as prores_aw, libx264 and libx265 take even sizes only; full chroma
// (ProRes 4444) keeps any size.
int encodedWidth(const VideoEncoderSpec& spec, int width);
int encodedHeight(const VideoEncoderSpec& spec, int height);

// The constant rate factor of a quality from 0 (worst) to 1 (lossless):
// 51 × √(1 − quality), so 0.875 gives about 18, visually lossless.
double constantRateFactor(double quality);

// An encoder context set up for that description at the (already encodable) size with the
// compression properties applied, time base 1/90000 and BT.709 colours, opened.
// Empty with `error` set when the encoder is missing or does not open. A `trial` open
// only tells whether the encoder opens: it runs on the calling thread alone, so it
// starts no worker threads and sets up no frames for them. `threads` overrides the
// encoder's thread count, which otherwise follows the processors this process may use.
CodecContextPtr openVideoEncoder(const VideoEncoderSpec& spec, int width, int height, const Dictionary& compression,
    bool globalHeader, std::string& error, bool trial = false, std::optional<int> threads = std::nullopt);

std::string ffmpegErrorText(int code);

}
