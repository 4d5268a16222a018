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

}
