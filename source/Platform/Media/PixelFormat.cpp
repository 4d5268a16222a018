#include "Platform/Media/PixelFormat.hpp"

namespace platform::media {

bool isSupportedPixelFormat(FourCharCode format)
{
    return format == kCVPixelFormatType_32ARGB || format == kCVPixelFormatType_32BGRA
        || format == kCVPixelFormatType_32RGBA || format == kCVPixelFormatType_32ABGR;
}

bool isPlanarYCbCrFormat(FourCharCode format)
{
    return format == kCVPixelFormatType_420YpCbCr8Planar || format == kCVPixelFormatType_422YpCbCr10Planar;
}

PixelLayout pixelLayout(FourCharCode format)
{
    switch (format) {
    case kCVPixelFormatType_32ARGB:
        return {0, 1, 2, 3};
    case kCVPixelFormatType_32BGRA:
        return {3, 2, 1, 0};
    case kCVPixelFormatType_32RGBA:
        return {3, 0, 1, 2};
    case kCVPixelFormatType_32ABGR:
        return {0, 3, 2, 1};
    default:
        return {0, 1, 2, 3};
    }
}

std::string fourCharCodeDescription(FourCharCode code)
{
    char text[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        auto byte = char((code >> (24 - 8 * i)) & 0xFF);
        printable = printable && byte >= 0x20 && byte < 0x7F;
        text[i] = byte;
    }
    if (!printable)
        return std::to_string(code);
    return "'" + std::string(text, 4) + "'";
}

}
