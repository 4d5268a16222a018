#pragma once

#include "Platform/Media/PixelFormat.hpp"

#include <cstddef>
#include <cstdint>

namespace platform::graphics {

// Copies a block of 32-bit pixels from one byte order to another (or the same),
// row by row: the fast path for rendering an unscaled image.
// `width` pixels of `height` rows; strides in bytes.
void swizzlePixels(const std::uint8_t* source, std::size_t sourceStride, media::FourCharCode sourceFormat,
    std::uint8_t* destination, std::size_t destinationStride, media::FourCharCode destinationFormat, int width, int height);

}
