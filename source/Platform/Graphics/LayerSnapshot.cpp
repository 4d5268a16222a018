#include "Platform/Graphics/LayerSnapshot.hpp"

#include <algorithm>
#include <cmath>

namespace platform::graphics {

Rect LayerSnapshot::contentBox() const
{
    Rect box = Rect::null();
    for (const auto& item : items)
        box = box.unionWith(item.rect);
    if (box.isNull())
        return box;
    double pixelsHigh = size.height * scale;
    // Whole pixels, grown by one for antialiased edges, y flipped.
    double left = std::floor(box.minX() * scale) - 1;
    double right = std::ceil(box.maxX() * scale) + 1;
    double top = std::floor(pixelsHigh - box.maxY() * scale) - 1;
    double bottom = std::ceil(pixelsHigh - box.minY() * scale) + 1;
    auto clipped = Rect::make(left, top, right - left, bottom - top).intersection(Rect::make(0, 0, size.width * scale, pixelsHigh));
    return clipped.isNull() || clipped.isEmpty() ? Rect::null() : clipped;
}

PixelBoxes LayerSnapshot::contentBoxes(int pixelsWide, int pixelsHigh) const
{
    PixelBoxes boxes;
    const PixelBox root {0, 0, pixelsWide, pixelsHigh};
    for (const auto& item : items) {
        const auto& r = item.rect;
        if (r.isNull())
            continue;
        // As the renderer paints them: y flipped within the renderer's height.
        double left = std::floor(r.minX() * scale) - 1;
        double right = std::ceil(r.maxX() * scale) + 1;
        double top = std::floor(pixelsHigh - r.maxY() * scale) - 1;
        double bottom = std::ceil(pixelsHigh - r.minY() * scale) + 1;
        if (!(left < right && top < bottom) || right <= 0 || bottom <= 0 || left >= pixelsWide || top >= pixelsHigh)
            continue;
        left = std::max(left, 0.0);
        top = std::max(top, 0.0);
        right = std::min(right, double(pixelsWide));
        bottom = std::min(bottom, double(pixelsHigh));
        boxes.add(PixelBox {int(left), int(top), int(right - left), int(bottom - top)}.intersection(root));
    }
    return boxes;
}

}
