#pragma once

#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/Status.hpp"

#include <cstdint>

namespace platform::media {

class PixelBuffer;

// What a sample's media is: for video the media type 'vide', the pixel format
// as subtype, and the picture's dimensions. A plain value.
struct FormatDescription {
    FourCharCode mediaType = kCMMediaType_Video;
    FourCharCode mediaSubType = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // The video description of a pixel buffer; kCMFormatDescriptionError_InvalidParameter without one.
    static OSStatus createForImageBuffer(const PixelBuffer* imageBuffer, FormatDescription& description);

    // Same media type, pixel format and dimensions as the buffer.
    bool matchesImageBuffer(const PixelBuffer& imageBuffer) const;

    friend bool operator==(const FormatDescription&, const FormatDescription&) = default;
};

}
