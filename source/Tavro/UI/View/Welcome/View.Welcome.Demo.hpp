#pragma once

#include <QRectF>

namespace tavro {

// How far the pictures of the library demo shift against the pointer: the background
// by a twentieth of the pointer's distance from the centre, the menu bar (and the
// popover under it) by a fortieth, each at most until its edges meet the view's; the
// content held by the centring constraint half as far as the menu bar. Rounded half
// away from zero.
struct DemoOffsets {
    double background = 0;
    double bar = 0;
    double constant = 0;
    friend bool operator==(const DemoOffsets&, const DemoOffsets&) = default;
};

DemoOffsets demoOffsets(double mouseX, const QRectF& bounds, double backgroundWidth, double barWidth);

}
