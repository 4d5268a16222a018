#pragma once

#include <cstdint>
#include <string>

namespace platform::media {

// A four-character code as the media platform spells pixel formats and media
// types: 'BGRA' is 0x42475241. A few historic formats use small numbers instead
// (32ARGB is 32).
using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&text)[5])
{
    return (FourCharCode(std::uint8_t(text[0])) << 24) | (FourCharCode(std::uint8_t(text[1])) << 16)
        | (FourCharCode(std::uint8_t(text[2])) << 8) | FourCharCode(std::uint8_t(text[3]));
}

// The 32-bit formats a pixel buffer holds, named for their bytes in memory:
// 32ARGB is A,R,G,B; 'BGRA' is B,G,R,A; 'RGBA' is R,G,B,A; 'ABGR' is A,B,G,R.
// Colour components are premultiplied by alpha, as the image renderer writes them.
inline constexpr FourCharCode kCVPixelFormatType_32ARGB = 0x00000020;
inline constexpr FourCharCode kCVPixelFormatType_32BGRA = fourCharCode("BGRA");
inline constexpr FourCharCode kCVPixelFormatType_32RGBA = fourCharCode("RGBA");
inline constexpr FourCharCode kCVPixelFormatType_32ABGR = fourCharCode("ABGR");

// Planar YCbCr pictures as a movie decodes them (BT.709, video range): three
// planes, Y then Cb then Cr. 'y420' is 8-bit 4:2:0 (H.264, HEVC); 'y22x' is 10-bit
// 4:2:2 in 16-bit little-endian samples (ProRes 422). Buffers of these formats are
// never drawn: they carry a decoded picture to an encoder unchanged.
inline constexpr FourCharCode kCVPixelFormatType_420YpCbCr8Planar = fourCharCode("y420");
inline constexpr FourCharCode kCVPixelFormatType_422YpCbCr10Planar = fourCharCode("y22x");

// Media types of format descriptions.
inline constexpr FourCharCode kCMMediaType_Video = fourCharCode("vide");

// Where alpha, red, green and blue sit in the four bytes of one pixel.
struct PixelLayout {
    int alpha;
    int red;
    int green;
    int blue;

    friend constexpr bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// True for the 32-bit formats above; the only ones pixel buffers are made in.
bool isSupportedPixelFormat(FourCharCode format);

// True for the planar YCbCr formats above.
bool isPlanarYCbCrFormat(FourCharCode format);

// The byte positions of a supported format; undefined for others.
PixelLayout pixelLayout(FourCharCode format);

// "'BGRA'" for printable codes, the decimal number otherwise ("32").
std::string fourCharCodeDescription(FourCharCode code);

}
