#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"

#include <memory>
#include <optional>

namespace petrin {

// Pixel size and redrawing of images at another pixel size. No state; any thread.
struct ImageResize {
    using ImagePointer = std::shared_ptr<const platform::graphics::Image>;
    using Quality = platform::graphics::InterpolationQuality;

    // The pixel width and height.
    static Size size(const platform::graphics::Image& image);

    // A new device-RGB image of `size` rounded half away from zero, the image
    // drawn into (0, 0, size.width, size.height) unrounded at the quality (high
    // when absent). A size that is not finite or rounds to 0 or less gives the
    // empty image.
    static ImagePointer resize(const platform::graphics::Image& image, Size size, std::optional<Quality> quality = std::nullopt);
    // The image's pixel size fitted into (or filling) `size`, then resized.
    static ImagePointer resizeFitting(const platform::graphics::Image& image, Size size, std::optional<Quality> quality = std::nullopt);
    static ImagePointer resizeFilling(const platform::graphics::Image& image, Size size, std::optional<Quality> quality = std::nullopt);
};

}
