#pragma once

#include "Platform/Graphics/ImageSource.Decoder.hpp"

#include <filesystem>
#include <memory>

namespace platform::graphics {

class Image;

// Loads still images (PNG, JPEG, the first frame of a GIF, BMP, TIFF, WebP) through
// FFmpeg's image demuxers and decoders only, as premultiplied 32ARGB sRGB images.
// No state; any thread.
struct ImageSource {
    // The first picture of the file; nothing when the file cannot be read, is over
    // the size limits, or holds no picture of those kinds.
    static std::shared_ptr<const Image> loadImage(const std::filesystem::path& path);
    static std::shared_ptr<const Image> loadImage(ImageData data);
};

}
