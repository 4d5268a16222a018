#pragma once

#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/Status.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

inline constexpr OSStatus kVTParameterErr = -12902;
inline constexpr OSStatus kVTCouldNotFindVideoEncoderErr = -12908;

// Which compression properties the encoder of a codec takes at a picture size.
// The encoders are FFmpeg's: "avc1" libx264, "hvc1" libx265, "apcn" prores_aw,
// "ap4h" prores_ks, and the other ProRes 422 flavours "apch" (HQ), "apcs" (LT) and
// "apco" (Proxy) prores_aw. Threads: any; answers are cached per codec and size, as the
// encoders present cannot change while the program runs.
class EncoderQuery {
public:
    struct Result {
        OSStatus status = kVTParameterErr;
        // The FFmpeg encoder's name; empty unless the status is 0.
        std::string encoderID;
        // Property names, sorted; empty unless the status is 0.
        std::vector<std::string> supportedProperties;
    };

    // Status 0 with the properties; kVTCouldNotFindVideoEncoderErr when no encoder
    // serves the codec or it does not open at that size (rounded up to even, as
    // the writer encodes); kVTParameterErr for a size of 0 or less or above the
    // largest picture.
    static Result supportedProperties(std::int32_t width, std::int32_t height, FourCharCode codec);
};

}
