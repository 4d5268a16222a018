#pragma once

#include <optional>

namespace platform::geometry {

// Points, sizes and rectangles of 64-bit floating-point numbers with the
// graphics platform's rules: edges and extents are read through standardising
// accessors, and "no rectangle at all" is the null rectangle (origin at +inf,
// zero size). Pure values: no state, no allocation, no locks.
//
// Naming: a verb in the base form (`translate`, `scale`) changes the receiver in
// place; the same verb ending in -ing returns a changed copy. Sides are named for
// a y axis that points down: left is minX, top is minY.

struct Size;
struct Rect;

struct Point {
    double x = 0;
    double y = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;

    // Positive infinity in both components.
    static constexpr Point infinite();

    void translateX(double dx);
    void translateY(double dy);
    void translate(double dx, double dy);
    void translate(double d);
    void translate(Point p);
    // Moves by `distance` along `angle` (radians).
    void translateDistance(double distance, double angle);
    [[nodiscard]] Point translatingX(double dx) const;
    [[nodiscard]] Point translatingY(double dy) const;
    [[nodiscard]] Point translating(double dx, double dy) const;
    [[nodiscard]] Point translating(double d) const;
    [[nodiscard]] Point translating(Point p) const;
    [[nodiscard]] Point translatingDistance(double distance, double angle) const;

    void scaleX(double kx);
    void scaleY(double ky);
    void scale(double kx, double ky);
    void scale(double k);
    void scale(Point k);
    void scale(Size k);
    [[nodiscard]] Point scalingX(double kx) const;
    [[nodiscard]] Point scalingY(double ky) const;
    [[nodiscard]] Point scaling(double kx, double ky) const;
    [[nodiscard]] Point scaling(double k) const;
    [[nodiscard]] Point scaling(Point k) const;
    [[nodiscard]] Point scaling(Size k) const;
};

struct Size {
    double width = 0;
    double height = 0;

    friend constexpr bool operator==(const Size&, const Size&) = default;

    static constexpr Size infinite();
    // The square (length, length).
    static constexpr Size square(double length) { return {length, length}; }
    // The size (p.x, p.y).
    static constexpr Size with(Point p) { return {p.x, p.y}; }

    void scaleWidth(double kw);
    void scaleHeight(double kh);
    void scale(double kw, double kh);
    void scale(double k);
    void scale(Size k);
    void scale(Point k);
    [[nodiscard]] Size scalingWidth(double kw) const;
    [[nodiscard]] Size scalingHeight(double kh) const;
    [[nodiscard]] Size scaling(double kw, double kh) const;
    [[nodiscard]] Size scaling(double k) const;
    [[nodiscard]] Size scaling(Size k) const;
    [[nodiscard]] Size scaling(Point k) const;

    // The receiver's proportions scaled into (fitting) or over (filling) the box:
    // the limiting side takes the box's exact value. Equal ratios or a NaN give the box.
    [[nodiscard]] Size fitting(Size box) const;
    [[nodiscard]] Size filling(Size box) const;
    // The same sizes, centred in the rectangle.
    [[nodiscard]] Rect fitting(const Rect& box) const;
    [[nodiscard]] Rect filling(const Rect& box) const;
    [[nodiscard]] Size fittingWidth(double width) const;
    [[nodiscard]] Size fittingHeight(double height) const;
    [[nodiscard]] Size fillingWidth(double width) const;
    [[nodiscard]] Size fillingHeight(double height) const;
};

constexpr Point Point::infinite()
{
    return {__builtin_inf(), __builtin_inf()};
}

constexpr Size Size::infinite()
{
    return {__builtin_inf(), __builtin_inf()};
}

// Anchor points of a rectangle, readable and assignable.
enum class Anchor {
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    center,
    centerLeft,
    centerRight,
    centerTop,
    centerBottom,
};

struct Rect {
    Point origin;
    Size size;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    static constexpr Rect make(double x, double y, double width, double height)
    {
        return {{x, y}, {width, height}};
    }
    // The rectangle spanned by two corners.
    static Rect spanning(Point a, Point b);
    // The null rectangle: the result of intersecting rectangles that do not meet.
    static constexpr Rect null() { return {Point::infinite(), {0, 0}}; }

    // Standardising accessors: min/max of origin and origin + size, absolute extents.
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;
    bool isNull() const;
    // Null, or with a zero width or height.
    bool isEmpty() const;
    // The same area with non-negative stored width and height.
    [[nodiscard]] Rect standardized() const;
    // The overlap of two rectangles after standardising them; rectangles that only
    // touch give a zero-extent rectangle on the shared edge, disjoint ones the null rectangle.
    [[nodiscard]] Rect intersection(const Rect& other) const;
    // Standardised, then moved in by dx and dy on each side; the null rectangle
    // when a side would become negative.
    [[nodiscard]] Rect insetBy(double dx, double dy) const;

    Point anchor(Anchor which) const;
    void setAnchor(Anchor which, Point p);
    // Reads the anchor, lets `change` edit the point and assigns it back.
    template <class Change>
    void modifyAnchor(Anchor which, Change&& change)
    {
        Point p = anchor(which);
        change(p);
        setAnchor(which, p);
    }

    Point topLeft() const { return anchor(Anchor::topLeft); }
    Point topRight() const { return anchor(Anchor::topRight); }
    Point bottomLeft() const { return anchor(Anchor::bottomLeft); }
    Point bottomRight() const { return anchor(Anchor::bottomRight); }
    Point center() const { return anchor(Anchor::center); }
    Point centerLeft() const { return anchor(Anchor::centerLeft); }
    Point centerRight() const { return anchor(Anchor::centerRight); }
    Point centerTop() const { return anchor(Anchor::centerTop); }
    Point centerBottom() const { return anchor(Anchor::centerBottom); }
    void setTopLeft(Point p) { setAnchor(Anchor::topLeft, p); }
    void setTopRight(Point p) { setAnchor(Anchor::topRight, p); }
    void setBottomLeft(Point p) { setAnchor(Anchor::bottomLeft, p); }
    void setBottomRight(Point p) { setAnchor(Anchor::bottomRight, p); }
    void setCenter(Point p) { setAnchor(Anchor::center, p); }
    void setCenterLeft(Point p) { setAnchor(Anchor::centerLeft, p); }
    void setCenterRight(Point p) { setAnchor(Anchor::centerRight, p); }
    void setCenterTop(Point p) { setAnchor(Anchor::centerTop, p); }
    void setCenterBottom(Point p) { setAnchor(Anchor::centerBottom, p); }

    // Moved against an edge of `r`, `margin` (absent: 0) apart; only the named coordinate changes.
    [[nodiscard]] Rect alignedInnerLeft(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedOuterLeft(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedInnerRight(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedOuterRight(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedInnerTop(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedOuterTop(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedInnerBottom(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedOuterBottom(const Rect& r, std::optional<double> margin = {}) const;
    [[nodiscard]] Rect alignedCenter(const Rect& r) const;
    [[nodiscard]] Rect centeredIn(const Rect& r) const;
    [[nodiscard]] Rect centeredAt(Point p) const;
    [[nodiscard]] Rect centeredHorizontally(const Rect& r) const;
    [[nodiscard]] Rect centeredVertically(const Rect& r) const;

    // Moved inside `r`; nothing when the receiver is larger than `r` on that axis.
    [[nodiscard]] std::optional<Rect> containedIn(const Rect& r) const;
    [[nodiscard]] std::optional<Rect> containedHorizontally(const Rect& r) const;
    [[nodiscard]] std::optional<Rect> containedVertically(const Rect& r) const;

    void translateX(double dx);
    void translateY(double dy);
    void translate(double dx, double dy);
    void translate(double d);
    void translate(Point p);
    void translateDistance(double distance, double angle);
    [[nodiscard]] Rect translatingX(double dx) const;
    [[nodiscard]] Rect translatingY(double dy) const;
    [[nodiscard]] Rect translating(double dx, double dy) const;
    [[nodiscard]] Rect translating(double d) const;
    [[nodiscard]] Rect translating(Point p) const;
    [[nodiscard]] Rect translatingDistance(double distance, double angle) const;

    // Scaling about an optional pivot: with a pivot every corner c moves to
    // pivot + (c − pivot)·k; without one the origin stays.
    void scale(double kx, double ky, std::optional<Point> pivot = {});
    void scaleWidth(double kx, std::optional<Point> pivot = {});
    void scaleHeight(double ky, std::optional<Point> pivot = {});
    void scale(double k, std::optional<Point> pivot = {});
    void scale(Point k, std::optional<Point> pivot = {});
    void scale(Size k, std::optional<Point> pivot = {});
    [[nodiscard]] Rect scaling(double kx, double ky, std::optional<Point> pivot = {}) const;
    [[nodiscard]] Rect scalingWidth(double kx, std::optional<Point> pivot = {}) const;
    [[nodiscard]] Rect scalingHeight(double ky, std::optional<Point> pivot = {}) const;
    [[nodiscard]] Rect scaling(double k, std::optional<Point> pivot = {}) const;
    [[nodiscard]] Rect scaling(Point k, std::optional<Point> pivot = {}) const;
    [[nodiscard]] Rect scaling(Size k, std::optional<Point> pivot = {}) const;

    // Inset on both axes, or on one with 0 on the other (copies).
    [[nodiscard]] Rect insetBy(double d) const { return insetBy(d, d); }
    [[nodiscard]] Rect insetX(double dx) const { return insetBy(dx, 0); }
    [[nodiscard]] Rect insetY(double dy) const { return insetBy(0, dy); }

    // The receiver in `r`'s coordinates, or nothing when the two do not meet.
    // The overlap is only the test: the result is not clipped.
    [[nodiscard]] std::optional<Rect> boundBy(const Rect& r) const;
    // Mirrored across r's centre line(s); the stored size stays.
    [[nodiscard]] Rect flipInside(const Rect& r) const;
    [[nodiscard]] Rect flipHorizontally(const Rect& r) const;
    [[nodiscard]] Rect flipVertically(const Rect& r) const;
    // Whether the x (or y) ranges overlap; ranges that only touch do not.
    bool intersectsHorizontally(const Rect& r) const;
    bool intersectsVertically(const Rect& r) const;
};

// Points.
Point operator-(Point p);
Point operator+(Point a, Point b);
Point operator+(Point a, Size b);
Point operator-(Point a, Point b);
Point operator-(Point a, Size b);
Point operator*(Point a, double k);
Point operator/(Point a, double k);
Point& operator+=(Point& a, Point b);
Point& operator+=(Point& a, Size b);
Point& operator-=(Point& a, Point b);
Point& operator-=(Point& a, Size b);
Point& operator*=(Point& a, double k);
Point& operator/=(Point& a, double k);
// True only when the comparison holds for both components.
bool operator<(Point a, Point b);
bool operator>(Point a, Point b);
bool operator<=(Point a, Point b);
bool operator>=(Point a, Point b);
bool operator<(Point a, Size b);
bool operator>(Point a, Size b);
bool operator<=(Point a, Size b);
bool operator>=(Point a, Size b);

// Sizes.
Size operator+(Size a, Size b);
Size operator+(Size a, Point b);
Size operator-(Size a, Size b);
Size operator-(Size a, Point b);
Size operator*(Size a, double k);
Size operator/(Size a, double k);
Size& operator+=(Size& a, Size b);
Size& operator+=(Size& a, Point b);
Size& operator-=(Size& a, Size b);
Size& operator-=(Size& a, Point b);
Size& operator*=(Size& a, double k);
Size& operator/=(Size& a, double k);
bool operator<(Size a, Size b);
bool operator>(Size a, Size b);
bool operator<=(Size a, Size b);
bool operator>=(Size a, Size b);
bool operator<(Size a, Point b);
bool operator>(Size a, Point b);
bool operator<=(Size a, Point b);
bool operator>=(Size a, Point b);

// Rectangles: the size is built from the standardised width and height of the left operand.
Rect operator+(const Rect& r, Size s);
Rect operator-(const Rect& r, Size s);
Rect operator+(const Rect& r, Point p);
Rect operator-(const Rect& r, Point p);
Rect operator*(const Rect& r, double k);
Rect operator/(const Rect& r, double k);
Rect& operator+=(Rect& r, Size s);
Rect& operator-=(Rect& r, Size s);
Rect& operator+=(Rect& r, Point p);
Rect& operator-=(Rect& r, Point p);
Rect& operator*=(Rect& r, double k);
Rect& operator/=(Rect& r, double k);

// Rounds half away from zero: adds the largest double below one half with the
// value's sign, then truncates, so 0.5 → 1, −0.5 → −1, 0.49999999999999994 → 0.
double round(double value);
Point round(Point p);
Size round(Size s);
// Field by field (x, y, w, h), not edge by edge.
Rect round(const Rect& r);
Point floor(Point p);
Size floor(Size s);
Point ceil(Point p);
Size ceil(Size s);
// Componentwise; where a comparison fails (NaN) the first argument's component is kept.
Point max(Point a, Point b);
Point min(Point a, Point b);
Size max(Size a, Size b);
Size min(Size a, Size b);
// Distance from the origin, the diagonal, and the distance between two points.
double hypot(Point p);
double hypot(Size s);
double hypot(Point a, Point b);

}
