#include "Avwrap/BitmapInfo.hpp"

namespace avwrap {

std::optional<PixelFormat> BitmapInfo::pixelFormat() const
{
    bool littleEndian = contains(byteOrder32Host);
    switch (static_cast<AlphaInfo>(alphaInfo())) {
    case AlphaInfo::premultipliedFirst:
    case AlphaInfo::first:
    case AlphaInfo::noneSkipFirst:
        return littleEndian ? PixelFormat::bgra : PixelFormat::argb;
    case AlphaInfo::premultipliedLast:
    case AlphaInfo::last:
    case AlphaInfo::noneSkipLast:
        return littleEndian ? PixelFormat::abgr : PixelFormat::rgba;
    default:
        return std::nullopt;
    }
}

std::int64_t ImageLayout::byteAlignment() const
{
    std::int64_t rowBytes = width * bitsPerPixel / 8;
    std::int64_t excess = bytesPerRow - rowBytes;
    std::int64_t alignment = 1;
    while (excess >= alignment && alignment <= bytesPerRow && bytesPerRow % (alignment * 2) == 0)
        alignment *= 2;
    return alignment;
}

}
