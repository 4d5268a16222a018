#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace platform::graphics {

// The graphics layer's own small geometry: what image extents, transforms and
// crops need, with the platform's y-up convention (origin at the bottom-left).
// Richer operations on sizes and rectangles, with a y axis that points down,
// are in Platform/Geometry.

struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    static constexpr Rect make(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }
    // The extent of an image without bounds (a solid colour).
    static constexpr Rect infinite()
    {
        constexpr double big = std::numeric_limits<double>::max() / 4;
        return {{-big / 2, -big / 2}, {big, big}};
    }
    static constexpr Rect null() { return {{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}, {0, 0}}; }

    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    double width() const { return maxX() - minX(); }
    double height() const { return maxY() - minY(); }
    bool isNull() const { return origin.x == std::numeric_limits<double>::infinity(); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }
    bool isInfinite() const { return *this == infinite(); }

    // The overlap; the null rectangle when there is none.
    Rect intersection(const Rect& other) const;
    // The smallest rectangle holding both; the null rectangle is no area.
    Rect unionWith(const Rect& other) const;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }

    bool isIdentity() const { return *this == identity(); }
    // Only scale and translation: axis-aligned rectangles stay axis-aligned.
    bool isAxisAligned() const { return b == 0 && c == 0; }
    double determinant() const { return a * d - b * c; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
    // This transform, then `next`.
    AffineTransform concatenating(const AffineTransform& next) const;
    // The inverse; identity when the transform is not invertible.
    AffineTransform inverted() const;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// A rectangle of whole pixels of a raster, its top row first (y down).
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::int64_t area() const { return isEmpty() ? 0 : std::int64_t(width) * height; }
    // Whether the two share a pixel (touching edges share none).
    bool overlaps(const PixelBox& other) const;
    PixelBox unionWith(const PixelBox& other) const;
    PixelBox intersection(const PixelBox& other) const;

    friend constexpr bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Disjoint boxes of a raster that hold all it shows; it is clear elsewhere. The
// capacity is fixed, so the boxes live in place and copying them never touches
// the heap: a box that overlaps others is merged with them, and one past the
// capacity with the box whose merge adds the fewest pixels.
class PixelBoxes {
public:
    static constexpr int capacity = 8;

    // Empty boxes are left out.
    void add(PixelBox box);
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const PixelBox* begin() const { return m_boxes.data(); }
    const PixelBox* end() const { return m_boxes.data() + m_count; }
    // The smallest box holding them all; empty when there are none.
    PixelBox bounds() const;

    friend bool operator==(const PixelBoxes& a, const PixelBoxes& b)
    {
        if (a.m_count != b.m_count)
            return false;
        for (int i = 0; i < a.m_count; ++i)
            if (!(a.m_boxes[std::size_t(i)] == b.m_boxes[std::size_t(i)]))
                return false;
        return true;
    }

private:
    std::array<PixelBox, capacity> m_boxes {};
    int m_count = 0;
};

}
