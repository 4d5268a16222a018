#include "Platform/Geometry/Geometry.hpp"

#include <cmath>
#include <limits>

namespace platform::geometry {

Rect Rect::spanning(Point a, Point b)
{
    return make(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
double Rect::maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
double Rect::midX() const { return origin.x + size.width / 2; }
double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
double Rect::maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
double Rect::midY() const { return origin.y + size.height / 2; }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

bool Rect::isNull() const
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return origin.x == infinity || origin.y == infinity;
}

bool Rect::isEmpty() const
{
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const
{
    if (isNull())
        return null();
    return make(minX(), minY(), width(), height());
}

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    Rect const a = standardized();
    Rect const b = other.standardized();
    // Closed ranges: rectangles that share only an edge still meet, in a
    // rectangle of zero extent on that edge.
    if (a.maxX() < b.minX() || b.maxX() < a.minX() || a.maxY() < b.minY() || b.maxY() < a.minY())
        return null();
    double const x = std::fmax(a.minX(), b.minX());
    double const y = std::fmax(a.minY(), b.minY());
    return make(x, y, std::fmin(a.maxX(), b.maxX()) - x, std::fmin(a.maxY(), b.maxY()) - y);
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

namespace {

enum class Edge { min, mid, max };

struct AnchorEdges {
    Edge horizontal;
    Edge vertical;
};

AnchorEdges edgesOf(Anchor which)
{
    switch (which) {
    case Anchor::topLeft: return {Edge::min, Edge::min};
    case Anchor::topRight: return {Edge::max, Edge::min};
    case Anchor::bottomLeft: return {Edge::min, Edge::max};
    case Anchor::bottomRight: return {Edge::max, Edge::max};
    case Anchor::center: return {Edge::mid, Edge::mid};
    case Anchor::centerLeft: return {Edge::min, Edge::mid};
    case Anchor::centerRight: return {Edge::max, Edge::mid};
    case Anchor::centerTop: return {Edge::mid, Edge::min};
    case Anchor::centerBottom: return {Edge::mid, Edge::max};
    }
    return {Edge::mid, Edge::mid};
}

// Moves one edge (or, for `mid`, both edges symmetrically) of one axis to
// `target`; `origin` and `extent` are that axis's stored fields. The opposite edge,
// or the centre line, stays where it was.
void assignAxis(Edge edge, double target, double& origin, double& extent)
{
    double const low = extent < 0 ? origin + extent : origin;
    double const high = extent < 0 ? origin : origin + extent;
    switch (edge) {
    case Edge::min:
        extent -= target - low;
        origin = target;
        break;
    case Edge::max:
        extent += target - high;
        origin = target - std::fabs(extent);
        break;
    case Edge::mid: {
        double const offset = target - (origin + extent / 2);
        extent -= 2 * offset;
        origin = target - offset - std::fabs(extent) / 2;
        break;
    }
    }
}

double read(Edge edge, double low, double mid, double high)
{
    switch (edge) {
    case Edge::min: return low;
    case Edge::mid: return mid;
    case Edge::max: return high;
    }
    return mid;
}

}

Point Rect::anchor(Anchor which) const
{
    AnchorEdges const edges = edgesOf(which);
    return {read(edges.horizontal, minX(), midX(), maxX()), read(edges.vertical, minY(), midY(), maxY())};
}

void Rect::setAnchor(Anchor which, Point p)
{
    if (which == Anchor::center) {
        origin = {p.x - width() / 2, p.y - height() / 2};
        return;
    }
    AnchorEdges const edges = edgesOf(which);
    assignAxis(edges.horizontal, p.x, origin.x, size.width);
    assignAxis(edges.vertical, p.y, origin.y, size.height);
}

Rect Rect::alignedInnerLeft(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.x = r.minX() + margin.value_or(0);
    return copy;
}

Rect Rect::alignedOuterLeft(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.x = r.minX() - margin.value_or(0) - width();
    return copy;
}

Rect Rect::alignedInnerRight(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.x = r.maxX() - margin.value_or(0) - width();
    return copy;
}

Rect Rect::alignedOuterRight(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.x = r.maxX() + margin.value_or(0);
    return copy;
}

Rect Rect::alignedInnerTop(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.y = r.minY() + margin.value_or(0);
    return copy;
}

Rect Rect::alignedOuterTop(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.y = r.minY() - margin.value_or(0) - height();
    return copy;
}

Rect Rect::alignedInnerBottom(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.y = r.maxY() - margin.value_or(0) - height();
    return copy;
}

Rect Rect::alignedOuterBottom(const Rect& r, std::optional<double> margin) const
{
    Rect copy = *this;
    copy.origin.y = r.maxY() + margin.value_or(0);
    return copy;
}

Rect Rect::alignedCenter(const Rect& r) const { return centeredIn(r); }

Rect Rect::centeredIn(const Rect& r) const
{
    return centeredHorizontally(r).centeredVertically(r);
}

Rect Rect::centeredAt(Point p) const
{
    Rect copy = *this;
    copy.origin = {p.x - width() / 2, p.y - height() / 2};
    return copy;
}

Rect Rect::centeredHorizontally(const Rect& r) const
{
    Rect copy = *this;
    copy.origin.x = r.origin.x + (r.width() - width()) / 2;
    return copy;
}

Rect Rect::centeredVertically(const Rect& r) const
{
    Rect copy = *this;
    copy.origin.y = r.origin.y + (r.height() - height()) / 2;
    return copy;
}

std::optional<Rect> Rect::containedHorizontally(const Rect& r) const
{
    if (width() > r.width())
        return std::nullopt;
    Rect copy = *this;
    if (minX() < r.minX())
        copy.origin.x = r.minX();
    else if (maxX() > r.maxX())
        copy.origin.x = r.maxX() - width();
    return copy;
}

std::optional<Rect> Rect::containedVertically(const Rect& r) const
{
    if (height() > r.height())
        return std::nullopt;
    Rect copy = *this;
    if (minY() < r.minY())
        copy.origin.y = r.minY();
    else if (maxY() > r.maxY())
        copy.origin.y = r.maxY() - height();
    return copy;
}

std::optional<Rect> Rect::containedIn(const Rect& r) const
{
    std::optional<Rect> const horizontally = containedHorizontally(r);
    if (!horizontally)
        return std::nullopt;
    return horizontally->containedVertically(r);
}

void Rect::translateX(double dx) { origin.translateX(dx); }
void Rect::translateY(double dy) { origin.translateY(dy); }
void Rect::translate(double dx, double dy) { origin.translate(dx, dy); }
void Rect::translate(double d) { origin.translate(d); }
void Rect::translate(Point p) { origin.translate(p); }
void Rect::translateDistance(double distance, double angle) { origin.translateDistance(distance, angle); }
Rect Rect::translatingX(double dx) const { return {origin.translatingX(dx), size}; }
Rect Rect::translatingY(double dy) const { return {origin.translatingY(dy), size}; }
Rect Rect::translating(double dx, double dy) const { return {origin.translating(dx, dy), size}; }
Rect Rect::translating(double d) const { return {origin.translating(d), size}; }
Rect Rect::translating(Point p) const { return {origin.translating(p), size}; }
Rect Rect::translatingDistance(double distance, double angle) const
{
    return {origin.translatingDistance(distance, angle), size};
}

void Rect::scaleWidth(double kx, std::optional<Point> pivot)
{
    if (pivot)
        origin.x += (origin.x - pivot->x) * (kx - 1);
    size.width *= kx;
}

void Rect::scaleHeight(double ky, std::optional<Point> pivot)
{
    if (pivot)
        origin.y += (origin.y - pivot->y) * (ky - 1);
    size.height *= ky;
}

void Rect::scale(double kx, double ky, std::optional<Point> pivot)
{
    scaleWidth(kx, pivot);
    scaleHeight(ky, pivot);
}

void Rect::scale(double k, std::optional<Point> pivot) { scale(k, k, pivot); }
void Rect::scale(Point k, std::optional<Point> pivot) { scale(k.x, k.y, pivot); }
void Rect::scale(Size k, std::optional<Point> pivot) { scale(k.width, k.height, pivot); }

Rect Rect::scaling(double kx, double ky, std::optional<Point> pivot) const
{
    Rect copy = *this;
    copy.scale(kx, ky, pivot);
    return copy;
}

Rect Rect::scalingWidth(double kx, std::optional<Point> pivot) const
{
    Rect copy = *this;
    copy.scaleWidth(kx, pivot);
    return copy;
}

Rect Rect::scalingHeight(double ky, std::optional<Point> pivot) const
{
    Rect copy = *this;
    copy.scaleHeight(ky, pivot);
    return copy;
}

Rect Rect::scaling(double k, std::optional<Point> pivot) const { return scaling(k, k, pivot); }
Rect Rect::scaling(Point k, std::optional<Point> pivot) const { return scaling(k.x, k.y, pivot); }
Rect Rect::scaling(Size k, std::optional<Point> pivot) const { return scaling(k.width, k.height, pivot); }

std::optional<Rect> Rect::boundBy(const Rect& r) const
{
    if (r.intersection(*this).isNull())
        return std::nullopt;
    return make(origin.x - r.origin.x, origin.y - r.origin.y, width(), height());
}

Rect Rect::flipHorizontally(const Rect& r) const
{
    Rect copy = *this;
    copy.origin.x = r.origin.x + (r.origin.x + r.width()) - (origin.x + width());
    return copy;
}

Rect Rect::flipVertically(const Rect& r) const
{
    Rect copy = *this;
    copy.origin.y = r.origin.y + (r.origin.y + r.height()) - (origin.y + height());
    return copy;
}

Rect Rect::flipInside(const Rect& r) const { return flipHorizontally(r).flipVertically(r); }

bool Rect::intersectsHorizontally(const Rect& r) const { return minX() < r.maxX() && r.minX() < maxX(); }
bool Rect::intersectsVertically(const Rect& r) const { return minY() < r.maxY() && r.minY() < maxY(); }

Rect operator+(const Rect& r, Size s) { return {r.origin, {r.width() + s.width, r.height() + s.height}}; }
Rect operator-(const Rect& r, Size s) { return {r.origin, {r.width() - s.width, r.height() - s.height}}; }
Rect operator+(const Rect& r, Point p) { return {r.origin + p, {r.width(), r.height()}}; }
Rect operator-(const Rect& r, Point p) { return {r.origin - p, {r.width(), r.height()}}; }
Rect operator*(const Rect& r, double k) { return {r.origin * k, Size {r.width(), r.height()} * k}; }
Rect operator/(const Rect& r, double k) { return {r.origin / k, Size {r.width(), r.height()} / k}; }
Rect& operator+=(Rect& r, Size s) { return r = r + s; }
Rect& operator-=(Rect& r, Size s) { return r = r - s; }
Rect& operator+=(Rect& r, Point p) { return r = r + p; }
Rect& operator-=(Rect& r, Point p) { return r = r - p; }
Rect& operator*=(Rect& r, double k) { return r = r * k; }
Rect& operator/=(Rect& r, double k) { return r = r / k; }

}
