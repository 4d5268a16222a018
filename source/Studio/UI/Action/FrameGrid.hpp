#pragma once

#include <cmath>

namespace studio {

// The composition's frame grid at `frameRate` frames a second: the nearest frame
// boundary to `time`, halves away from zero. The trim and the blade both place what
// the pointer gives them on it, so that an edge they make is always a whole frame
// from the next.
inline double onFrameGrid(double time, double frameRate)
{
    return std::round(time * frameRate) / frameRate;
}

}
