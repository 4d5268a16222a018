#pragma once

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <memory>

namespace platform::media {
class PixelBuffer;
}

namespace platform::graphics {

class Image;

// How a drawn image is resampled, with the platform's raw values.
enum class InterpolationQuality {
    defaultQuality = 0,
    none = 1,
    low = 2,
    high = 3,
    medium = 4,
};

// Turns `CIImage` recipes into pixels on the CPU: pixman composites and
// resamples into 32-bit buffers of any of the supported byte orders, libswscale
// shrinks sources first where a recipe asks for high-quality downsampling.
// A destination covers a rectangle of recipe space, y-up, its top row first;
// what the recipe does not cover comes out transparent.
//
// Threads: any; the context keeps only its options, and several threads may
// render through one context at once (into different destinations).
class ImageContext {
public:
    struct Options {
        std::shared_ptr<const ColorSpace> workingColorSpace;
        std::shared_ptr<const ColorSpace> outputColorSpace;
    };

    static std::shared_ptr<ImageContext> make(Options options = {});

    const Options& options() const { return m_options; }

    // Renders the recipe over the buffer's own rectangle (0, 0, width, height).
    void render(const CIImage& image, media::PixelBuffer& buffer) const;
    // Renders the part of the recipe within `bounds` (whose size should be the
    // buffer's) into the buffer.
    void render(const CIImage& image, media::PixelBuffer& buffer, const Rect& bounds) const;

    // A new image of the recipe within `rect`, its sides rounded out to whole
    // pixels; nothing for an empty, infinite or oversized rectangle.
    std::shared_ptr<const Image> createImage(const CIImage& image, const Rect& rect,
        media::FourCharCode pixelFormat = media::kCVPixelFormatType_32ARGB,
        std::shared_ptr<const ColorSpace> colorSpace = nullptr) const;

    explicit ImageContext(Options options) : m_options(std::move(options)) { }

private:
    Options m_options;
};

}
