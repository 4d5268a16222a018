#pragma once

#include "Platform/Graphics/Geometry.hpp"
#include "Platform/Graphics/ImageRep.hpp"

#include <memory>
#include <vector>

namespace platform::graphics {

class Image;

// An application image: a size in points and several representations of it
// (bitmaps at different resolutions, recipes, drawings), from which the one
// that best fits a pixel size is chosen.
//
// Threads: representations are added by the image's maker before it is shared;
// reading is then safe from any thread (no lock: adding after sharing is not).
class MultiImage {
public:
    static std::shared_ptr<MultiImage> make(Size size = {});
    // An image of one drawing representation.
    static std::shared_ptr<MultiImage> withDrawing(Size size, ImageRep::DrawingHandler handler);

    Size size() const { return m_size; }
    void setSize(Size size) { m_size = size; }
    const std::vector<std::shared_ptr<const ImageRep>>& representations() const { return m_representations; }
    void addRepresentation(std::shared_ptr<const ImageRep> representation);
    void addRepresentations(const std::vector<std::shared_ptr<const ImageRep>>& representations);

    // The representation for a pixel size, or nothing without representations.
    // Walking them in order from the first, a later one replaces the best so far
    // only when it is better both in width and in height: better in width when
    // its aspect (w/h) is wider than the target's, else when it reaches the
    // target width and the best does not, else when both lie on the same side
    // of the target and it is closer; height likewise with the narrower aspect.
    // A NaN aspect makes a candidate better on both sides. Ties keep the earlier.
    std::shared_ptr<const ImageRep> bestRepresentation(Size pixelSize) const;

    // The pixels for a rectangle in points (the image's size when absent) at a
    // scale of one pixel per point: the best representation's image, a drawing
    // made at that size. Nothing without representations.
    std::shared_ptr<const Image> cgImage(const Rect* proposedRect = nullptr) const;

private:
    explicit MultiImage(Size size) : m_size(size) { }

    Size m_size;
    std::vector<std::shared_ptr<const ImageRep>> m_representations;
};

}
