#include "Motari/Animation/TimingFunction.hpp"

#include <cmath>

namespace motari {

namespace {

// One coordinate of the Bézier with end points 0 and 1 at parameter t.
double bezier(double t, double p1, double p2)
{
    double const u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double t, double p1, double p2)
{
    double const u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

}

double TimingFunction::value(double time) const
{
    if (!(time > 0))
        return 0;
    if (time >= 1)
        return 1;
    // Find the parameter whose x is `time`: Newton's method, falling back to
    // bisection (x grows monotonically for control points inside [0, 1]).
    double t = time;
    for (int i = 0; i < 8; ++i) {
        double const error = bezier(t, c1x, c2x) - time;
        if (std::fabs(error) < 1e-9)
            return bezier(t, c1y, c2y);
        double const slope = bezierSlope(t, c1x, c2x);
        if (std::fabs(slope) < 1e-9)
            break;
        t -= error / slope;
        if (t < 0 || t > 1)
            break;
    }
    double low = 0;
    double high = 1;
    t = time;
    for (int i = 0; i < 64; ++i) {
        double const x = bezier(t, c1x, c2x);
        if (std::fabs(x - time) < 1e-12)
            break;
        if (x < time)
            low = t;
        else
            high = t;
        t = (low + high) / 2;
    }
    return bezier(t, c1y, c2y);
}

}
