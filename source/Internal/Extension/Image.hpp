#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/MultiImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace internal {

using ImagePointer = std::shared_ptr<const platform::graphics::Image>;
using MultiImagePointer = std::shared_ptr<platform::graphics::MultiImage>;
using ImageRepPointer = std::shared_ptr<const platform::graphics::ImageRep>;

// Conversions of application images (several representations, a size in points).
// No state; any thread.
struct NSImage {
    // An empty image holding the representations, in order.
    static MultiImagePointer make(const std::vector<ImageRepPointer>& representations);
    // An image of the size (0 × 0 when absent) holding one representation, the recipe's.
    static MultiImagePointer make(platform::graphics::CIImage ciImage, std::optional<petrin::Size> size);

    // The representation for a pixel size, or nothing when there is none.
    static ImageRepPointer representation(const platform::graphics::MultiImage& image, petrin::Size size);
    static ImageRepPointer representation(const platform::graphics::MultiImage& image, double scaleFactor);
    // The pixels of `representation(scaleFactor)`, or nothing.
    static ImagePointer cgImage(const platform::graphics::MultiImage& image, double scaleFactor);
    // True: `cgImage(scaleFactor: 1)`; false or absent: the image's own choice.
    static ImagePointer cgImage(const platform::graphics::MultiImage& image, std::optional<bool> unscaled);
    // The image's own choice for a proposed rectangle (the image's size when absent).
    static ImagePointer cgImage(const platform::graphics::MultiImage& image, const petrin::Rect* proposedRect);

    // An image of the same size drawing the receiver tinted: opaque pixels take
    // the colour at its opacity, transparent ones stay transparent. Holds the
    // receiver and the colour.
    static MultiImagePointer tint(const std::shared_ptr<const platform::graphics::MultiImage>& image,
        platform::graphics::Color color);
    // Exactly `size`, the receiver scaled to cover it and centred; nothing when
    // the receiver has no pixels.
    static MultiImagePointer filling(const platform::graphics::MultiImage& image, petrin::Size size);
};

struct CGImage {
    // The image's pixel size.
    static petrin::Size size(const platform::graphics::Image& image);
    // `aspect` (sides truncated toward zero) covered by the image scaled by the
    // larger ratio and centred, in the image's colour space or sRGB. A side that
    // truncates to zero or less gives the empty image.
    static ImagePointer filling(const platform::graphics::Image& image, petrin::Size aspect);
    // The image backing the recipe when it is untouched and the space matches
    // (or none is asked), else the recipe rendered as RGBA over its extent.
    static ImagePointer create(const platform::graphics::ImageContext& context, const platform::graphics::CIImage& image,
        std::shared_ptr<const platform::graphics::ColorSpace> colorSpace = nullptr);

    using DrawingBlock = std::function<void(platform::graphics::GraphicsContext&, const petrin::Rect&)>;
    // A width × height image drawn by the block (colour space: the given one or
    // sRGB). The empty image for a side ≤ 0; the block then does not run.
    static ImagePointer draw(std::int64_t width, std::int64_t height, std::shared_ptr<const platform::graphics::ColorSpace> space,
        bool flipped, const DrawingBlock& block);
    // The size rounded half away from zero, in sRGB.
    static ImagePointer draw(petrin::Size size, bool flipped, const DrawingBlock& block);
};

struct CIImage {
    // Scaled (high-quality downsampling) to cover `size` and cropped to it,
    // anchored at the origin; left as scaled when it already has the size's
    // whole-pixel dimensions.
    static platform::graphics::CIImage filling(const platform::graphics::CIImage& image, petrin::Size size);
};

}
