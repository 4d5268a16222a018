#pragma once

#include "Avwrap/PixelFormat.hpp"

#include <cstdint>
#include <optional>

namespace avwrap {

// The layout word of a 32-bit bitmap as the capture and image code describe it:
// the alpha information in the low five bits and the byte order in bits 12–14.
struct BitmapInfo {
    enum class AlphaInfo : std::uint32_t {
        none = 0,
        premultipliedLast = 1,
        premultipliedFirst = 2,
        last = 3,
        first = 4,
        noneSkipLast = 5,
        noneSkipFirst = 6,
        only = 7,
    };

    static constexpr std::uint32_t alphaInfoMask = 0x1F;
    static constexpr std::uint32_t byteOrder16Host = 0x1000;
    static constexpr std::uint32_t byteOrder32Host = 0x2000;

    std::uint32_t rawValue = 0;

    constexpr BitmapInfo() = default;
    constexpr explicit BitmapInfo(std::uint32_t raw) : rawValue(raw) { }
    constexpr BitmapInfo(AlphaInfo alpha, std::uint32_t byteOrder) : rawValue(static_cast<std::uint32_t>(alpha) | byteOrder) { }

    constexpr std::uint32_t alphaInfo() const { return rawValue & alphaInfoMask; }
    constexpr bool contains(std::uint32_t bits) const { return (rawValue & bits) == bits; }
    constexpr bool operator==(const BitmapInfo&) const = default;

    // The FFmpeg pixel format whose bytes lie in memory as this layout's, or none
    // for layouts without a 32-bit colour form.
    std::optional<PixelFormat> pixelFormat() const;
};

// The row facts of an image.
struct ImageLayout {
    std::int64_t width = 0;
    std::int64_t bitsPerPixel = 0;
    std::int64_t bytesPerRow = 0;

    // The largest power of two (from 1) that divides the row length and fits
    // within the row's padding; a tightly packed image yields 1.
    std::int64_t byteAlignment() const;

    bool operator==(const ImageLayout&) const = default;
};

}
