#pragma once

#include "Platform/Graphics/Geometry.hpp"

#include <memory>
#include <vector>

class QImage;

namespace platform::graphics {

// What an overlay shows at one moment, as an immutable draw list: filled ovals,
// filled rounded rectangles and images (text is rendered into an image on the
// main thread when it changes), each with an opacity. Rectangles are in points
// of the root, origin at its bottom-left, y up; `scale` pixels per point. Made on
// the main thread, read by renderers on any thread.
struct LayerItem {
    enum class Kind { oval, roundedRectangle, image };
    Kind kind = Kind::oval;
    Rect rect;
    double cornerRadius = 0;
    // Components 0…1, not premultiplied.
    double red = 0, green = 0, blue = 0, alpha = 1;
    double opacity = 1;
    // Premultiplied ARGB32 pixels drawn into `rect`.
    std::shared_ptr<const QImage> image;
};

struct LayerSnapshot {
    Size size;
    double scale = 1;
    std::vector<LayerItem> items;

    bool isEmpty() const { return items.empty(); }
    // The union of the items' rectangles in root pixels, y down, clipped to the
    // root; the null rectangle when there is nothing to draw.
    Rect contentBox() const;
    // Where a renderer of `pixelsWide` × `pixelsHigh` draws the items (whole
    // pixels, y down, grown by one for antialiased edges, clipped): every item lies
    // wholly inside one box, and the boxes are disjoint.
    PixelBoxes contentBoxes(int pixelsWide, int pixelsHigh) const;
};

}
