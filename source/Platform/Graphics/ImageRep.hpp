#pragma once

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <functional>
#include <memory>

namespace platform::graphics {

class Image;

// One representation of a `MultiImage`: a bitmap, a recipe, or a drawing made
// on request at whatever pixel size is asked. Immutable; any thread.
class ImageRep {
public:
    enum class Kind {
        bitmap,
        ciImage,
        drawing,
    };

    // Draws the representation's picture at a pixel size; may give nothing.
    using DrawingHandler = std::function<std::shared_ptr<const Image>(int pixelWidth, int pixelHeight)>;

    // A bitmap; its size in points is its pixel size unless given.
    static std::shared_ptr<const ImageRep> withImage(std::shared_ptr<const Image> image, std::optional<Size> size = std::nullopt);
    // A recipe; pixels and points are the extent's size.
    static std::shared_ptr<const ImageRep> withCIImage(CIImage image);
    // A drawing of a size in points, drawn at request.
    static std::shared_ptr<const ImageRep> withDrawing(Size size, DrawingHandler handler);

    Kind kind() const { return m_kind; }
    // Pixel dimensions; 0 for a drawing, which has none of its own.
    int pixelsWide() const { return m_pixelsWide; }
    int pixelsHigh() const { return m_pixelsHigh; }
    Size size() const { return m_size; }
    const CIImage& ciImage() const { return m_ciImage; }

    // The pixels: the bitmap itself, the recipe rendered over its extent, or the
    // drawing made at the given pixel size (its point size when absent).
    std::shared_ptr<const Image> cgImage(std::optional<Size> pixelSize = std::nullopt) const;

    ImageRep(Kind kind, int pixelsWide, int pixelsHigh, Size size);

private:
    Kind m_kind;
    int m_pixelsWide;
    int m_pixelsHigh;
    Size m_size;
    std::shared_ptr<const Image> m_image;
    CIImage m_ciImage;
    DrawingHandler m_handler;
};

}
