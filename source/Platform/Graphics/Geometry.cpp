#include "Platform/Graphics/Geometry.hpp"

#include <algorithm>
#include <cmath>

namespace platform::graphics {

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    if (x1 < x0 || y1 < y0)
        return null();
    return make(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const
{
    if (isNull())
        return other;
    if (other.isNull())
        return *this;
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX());
    double y1 = std::max(maxY(), other.maxY());
    return make(x0, y0, x1 - x0, y1 - y0);
}

Rect AffineTransform::apply(const Rect& r) const
{
    if (r.isNull())
        return r;
    if (r.isInfinite())
        return r;
    Point corners[4] = {
        apply(Point {r.minX(), r.minY()}),
        apply(Point {r.maxX(), r.minY()}),
        apply(Point {r.minX(), r.maxY()}),
        apply(Point {r.maxX(), r.maxY()}),
    };
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const auto& corner : corners) {
        x0 = std::min(x0, corner.x);
        x1 = std::max(x1, corner.x);
        y0 = std::min(y0, corner.y);
        y1 = std::max(y1, corner.y);
    }
    return Rect::make(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::concatenating(const AffineTransform& next) const
{
    return {
        a * next.a + b * next.c,
        a * next.b + b * next.d,
        c * next.a + d * next.c,
        c * next.b + d * next.d,
        tx * next.a + ty * next.c + next.tx,
        tx * next.b + ty * next.d + next.ty,
    };
}

AffineTransform AffineTransform::inverted() const
{
    double det = determinant();
    if (det == 0 || !std::isfinite(det))
        return identity();
    return {
        d / det,
        -b / det,
        -c / det,
        a / det,
        (c * ty - d * tx) / det,
        (b * tx - a * ty) / det,
    };
}

bool PixelBox::overlaps(const PixelBox& other) const
{
    return !isEmpty() && !other.isEmpty() && x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
}

PixelBox PixelBox::unionWith(const PixelBox& other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    int x0 = std::min(x, other.x);
    int y0 = std::min(y, other.y);
    return {x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0};
}

PixelBox PixelBox::intersection(const PixelBox& other) const
{
    int x0 = std::max(x, other.x);
    int y0 = std::max(y, other.y);
    int x1 = std::min(maxX(), other.maxX());
    int y1 = std::min(maxY(), other.maxY());
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void PixelBoxes::add(PixelBox box)
{
    if (box.isEmpty())
        return;
    // Each pass merges one box into `box` or stores it, so this ends.
    for (;;) {
        int merge = -1;
        for (int i = 0; i < m_count; ++i) {
            if (m_boxes[std::size_t(i)].overlaps(box)) {
                merge = i;
                break;
            }
        }
        if (merge < 0 && m_count < capacity) {
            m_boxes[std::size_t(m_count++)] = box;
            return;
        }
        if (merge < 0) {
            std::int64_t cheapest = std::numeric_limits<std::int64_t>::max();
            for (int i = 0; i < m_count; ++i) {
                const auto& other = m_boxes[std::size_t(i)];
                std::int64_t added = box.unionWith(other).area() - other.area();
                if (added < cheapest) {
                    cheapest = added;
                    merge = i;
                }
            }
        }
        box = box.unionWith(m_boxes[std::size_t(merge)]);
        m_boxes[std::size_t(merge)] = m_boxes[std::size_t(--m_count)];
    }
}

PixelBox PixelBoxes::bounds() const
{
    PixelBox result;
    for (const auto& box : *this)
        result = result.unionWith(box);
    return result;
}

}
