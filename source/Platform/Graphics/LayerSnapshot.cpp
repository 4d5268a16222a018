#include "Platform/Graphics/LayerSnapshot.hpp"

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

}
