#include "Tavro/UI/View/Welcome/View.Welcome.Demo.hpp"

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// Against the pointer: the magnitude limited by half the overhang, the sign opposite dx.
double offset(double dx, double divisor, double imageWidth, double viewWidth)
{
    double magnitude = std::abs(std::min(std::abs(dx) / divisor, (imageWidth - viewWidth) / 2));
    return -std::round(std::copysign(magnitude, dx));
}

}

DemoOffsets demoOffsets(double mouseX, const QRectF& bounds, double backgroundWidth, double barWidth)
{
    double dx = mouseX - bounds.center().x();
    DemoOffsets offsets;
    offsets.background = offset(dx, 20, backgroundWidth, bounds.width());
    offsets.bar = offset(dx, 40, barWidth, bounds.width());
    offsets.constant = std::round(offsets.bar / 2);
    return offsets;
}

}
