#include "Platform/Geometry/Geometry.hpp"

#include <cmath>

namespace platform::geometry {

double round(double value)
{
    // Adding a full half would carry 0.49999999999999994 up to 1; the largest
    // double below one half keeps it at 0 while 0.5 still reaches 1.
    constexpr double justBelowHalf = 0.49999999999999994;
    return std::trunc(value + std::copysign(justBelowHalf, value));
}

Point round(Point p) { return {round(p.x), round(p.y)}; }
Size round(Size s) { return {round(s.width), round(s.height)}; }
Rect round(const Rect& r) { return {round(r.origin), round(r.size)}; }

Point floor(Point p) { return {std::floor(p.x), std::floor(p.y)}; }
Size floor(Size s) { return {std::floor(s.width), std::floor(s.height)}; }
Point ceil(Point p) { return {std::ceil(p.x), std::ceil(p.y)}; }
Size ceil(Size s) { return {std::ceil(s.width), std::ceil(s.height)}; }

namespace {

double larger(double a, double b) { return b > a ? b : a; }
double smaller(double a, double b) { return b < a ? b : a; }

}

Point max(Point a, Point b) { return {larger(a.x, b.x), larger(a.y, b.y)}; }
Point min(Point a, Point b) { return {smaller(a.x, b.x), smaller(a.y, b.y)}; }
Size max(Size a, Size b) { return {larger(a.width, b.width), larger(a.height, b.height)}; }
Size min(Size a, Size b) { return {smaller(a.width, b.width), smaller(a.height, b.height)}; }

double hypot(Point p) { return std::hypot(p.x, p.y); }
double hypot(Size s) { return std::hypot(s.width, s.height); }
double hypot(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

}
