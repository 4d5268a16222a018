#pragma once

// Private to the platform media library's sources: the conversion of 32-bit RGB
// pictures (and of decoded 10-bit 4:2:2 ones) into the encoders' 10-bit 4:2:2 and
// 8-bit 4:2:0 planes without libswscale, whose generic path for these formats
// costs several times as much.

#include "Platform/Media/PixelFormat.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::media::detail {

// Where red, green and blue sit in a 4-byte pixel; the fourth byte is ignored.
struct ByteOrder {
    int red;
    int green;
    int blue;
};

// The order of the 32-bit RGB pixel formats (32ARGB, 32BGRA, 32RGBA, 32ABGR);
// none for any other format.
std::optional<ByteOrder> byteOrderOf(FourCharCode format);

// Converts `width`×`height` pixels of `order` into 10-bit video-range BT.709
// luma and half-width chroma planes (little-endian, as yuv422p10le), each chroma
// sample the mean of its two pixels. An odd last column is paired with itself.
void convertToYUV422P10(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width, int height,
    std::uint8_t* const planes[3], const int strides[3]);

// Converts `width`×`height` pixels of `order` into 8-bit video-range BT.709 luma
// and half-width, half-height chroma planes (as yuv420p), each chroma sample the
// mean of its 2×2 block. An odd last column or row is paired with itself.
void convertToYUV420P(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width, int height,
    std::uint8_t* const planes[3], const int strides[3]);

// Converts a `width`×`height` 10-bit 4:2:2 picture (yuv422p10le planes) into
// 8-bit 4:2:0 (yuv420p): each sample rounded to 8 bits, each chroma sample the
// mean of the two rows it covers. An odd last row is paired with itself. Values
// above 10 bits are clipped to 255.
void convertYUV422P10ToYUV420P(const std::uint8_t* const source[3], const int sourceStrides[3], int width, int height,
    std::uint8_t* const planes[3], const int strides[3]);

}
