#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::media {
class PixelBuffer;
}

namespace platform::graphics {

class Image;

// Encodes still images into file formats, through FFmpeg's encoders only.
// No state; any thread.
struct ImageDestination {
    // A TIFF file (straight RGBA, 8 bits a component, LZW-compressed) of the pixels
    // as stored; nothing for the empty image or when FFmpeg fails.
    static std::optional<std::vector<std::uint8_t>> tiffData(const Image& image);
    // The same of a raster of premultiplied 32-bit pixels in any byte order.
    static std::optional<std::vector<std::uint8_t>> tiffData(const media::PixelBuffer& premultiplied);
};

}
