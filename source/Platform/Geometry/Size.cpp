#include "Platform/Geometry/Geometry.hpp"

namespace platform::geometry {

void Size::scaleWidth(double kw) { width *= kw; }
void Size::scaleHeight(double kh) { height *= kh; }
void Size::scale(double kw, double kh)
{
    width *= kw;
    height *= kh;
}
void Size::scale(double k) { scale(k, k); }
void Size::scale(Size k) { scale(k.width, k.height); }
void Size::scale(Point k) { scale(k.x, k.y); }

Size Size::scalingWidth(double kw) const { return {width * kw, height}; }
Size Size::scalingHeight(double kh) const { return {width, height * kh}; }
Size Size::scaling(double kw, double kh) const { return {width * kw, height * kh}; }
Size Size::scaling(double k) const { return scaling(k, k); }
Size Size::scaling(Size k) const { return scaling(k.width, k.height); }
Size Size::scaling(Point k) const { return scaling(k.x, k.y); }

Size Size::fitting(Size box) const
{
    double const rw = box.width / width;
    double const rh = box.height / height;
    if (rh > rw)
        return {box.width, height * rw};
    if (rw > rh)
        return {width * rh, box.height};
    return box;
}

Size Size::filling(Size box) const
{
    double const rw = box.width / width;
    double const rh = box.height / height;
    if (rw > rh)
        return {box.width, height * rw};
    if (rh > rw)
        return {width * rh, box.height};
    return box;
}

Rect Size::fitting(const Rect& box) const
{
    return Rect {{}, fitting(box.size)}.centeredIn(box);
}

Rect Size::filling(const Rect& box) const
{
    return Rect {{}, filling(box.size)}.centeredIn(box);
}

Size Size::fittingWidth(double w) const { return fitting(Size {w, __builtin_inf()}); }
Size Size::fittingHeight(double h) const { return fitting(Size {__builtin_inf(), h}); }
Size Size::fillingWidth(double w) const { return filling(Size {w, 0}); }
Size Size::fillingHeight(double h) const { return filling(Size {0, h}); }

Size operator+(Size a, Size b) { return {a.width + b.width, a.height + b.height}; }
Size operator+(Size a, Point b) { return {a.width + b.x, a.height + b.y}; }
Size operator-(Size a, Size b) { return {a.width - b.width, a.height - b.height}; }
Size operator-(Size a, Point b) { return {a.width - b.x, a.height - b.y}; }
Size operator*(Size a, double k) { return {a.width * k, a.height * k}; }
Size operator/(Size a, double k) { return {a.width / k, a.height / k}; }
Size& operator+=(Size& a, Size b) { return a = a + b; }
Size& operator+=(Size& a, Point b) { return a = a + b; }
Size& operator-=(Size& a, Size b) { return a = a - b; }
Size& operator-=(Size& a, Point b) { return a = a - b; }
Size& operator*=(Size& a, double k) { return a = a * k; }
Size& operator/=(Size& a, double k) { return a = a / k; }

bool operator<(Size a, Size b) { return a.width < b.width && a.height < b.height; }
bool operator>(Size a, Size b) { return a.width > b.width && a.height > b.height; }
bool operator<=(Size a, Size b) { return a.width <= b.width && a.height <= b.height; }
bool operator>=(Size a, Size b) { return a.width >= b.width && a.height >= b.height; }
bool operator<(Size a, Point b) { return a.width < b.x && a.height < b.y; }
bool operator>(Size a, Point b) { return a.width > b.x && a.height > b.y; }
bool operator<=(Size a, Point b) { return a.width <= b.x && a.height <= b.y; }
bool operator>=(Size a, Point b) { return a.width >= b.x && a.height >= b.y; }

}
