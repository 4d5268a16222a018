#include "Platform/Geometry/Geometry.hpp"

#include <cmath>

namespace platform::geometry {

void Point::translateX(double dx) { x += dx; }
void Point::translateY(double dy) { y += dy; }
void Point::translate(double dx, double dy)
{
    x += dx;
    y += dy;
}
void Point::translate(double d) { translate(d, d); }
void Point::translate(Point p) { translate(p.x, p.y); }
void Point::translateDistance(double distance, double angle)
{
    translate(distance * std::cos(angle), distance * std::sin(angle));
}

Point Point::translatingX(double dx) const { return translating(dx, 0); }
Point Point::translatingY(double dy) const { return translating(0, dy); }
Point Point::translating(double dx, double dy) const
{
    Point copy = *this;
    copy.translate(dx, dy);
    return copy;
}
Point Point::translating(double d) const { return translating(d, d); }
Point Point::translating(Point p) const { return translating(p.x, p.y); }
Point Point::translatingDistance(double distance, double angle) const
{
    Point copy = *this;
    copy.translateDistance(distance, angle);
    return copy;
}

void Point::scaleX(double kx) { x *= kx; }
void Point::scaleY(double ky) { y *= ky; }
void Point::scale(double kx, double ky)
{
    x *= kx;
    y *= ky;
}
void Point::scale(double k) { scale(k, k); }
void Point::scale(Point k) { scale(k.x, k.y); }
void Point::scale(Size k) { scale(k.width, k.height); }

Point Point::scalingX(double kx) const { return {x * kx, y}; }
Point Point::scalingY(double ky) const { return {x, y * ky}; }
Point Point::scaling(double kx, double ky) const { return {x * kx, y * ky}; }
Point Point::scaling(double k) const { return scaling(k, k); }
Point Point::scaling(Point k) const { return scaling(k.x, k.y); }
Point Point::scaling(Size k) const { return scaling(k.width, k.height); }

Point operator-(Point p) { return {-p.x, -p.y}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator+(Point a, Size b) { return {a.x + b.width, a.y + b.height}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator-(Point a, Size b) { return {a.x - b.width, a.y - b.height}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
Point operator/(Point a, double k) { return {a.x / k, a.y / k}; }
Point& operator+=(Point& a, Point b) { return a = a + b; }
Point& operator+=(Point& a, Size b) { return a = a + b; }
Point& operator-=(Point& a, Point b) { return a = a - b; }
Point& operator-=(Point& a, Size b) { return a = a - b; }
Point& operator*=(Point& a, double k) { return a = a * k; }
Point& operator/=(Point& a, double k) { return a = a / k; }

bool operator<(Point a, Point b) { return a.x < b.x && a.y < b.y; }
bool operator>(Point a, Point b) { return a.x > b.x && a.y > b.y; }
bool operator<=(Point a, Point b) { return a.x <= b.x && a.y <= b.y; }
bool operator>=(Point a, Point b) { return a.x >= b.x && a.y >= b.y; }
bool operator<(Point a, Size b) { return a.x < b.width && a.y < b.height; }
bool operator>(Point a, Size b) { return a.x > b.width && a.y > b.height; }
bool operator<=(Point a, Size b) { return a.x <= b.width && a.y <= b.height; }
bool operator>=(Point a, Size b) { return a.x >= b.width && a.y >= b.height; }

}
