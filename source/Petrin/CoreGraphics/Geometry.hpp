#pragma once

#include "Platform/Geometry/Geometry.hpp"

namespace petrin {

// The geometry lives in the platform layer, so that the platform's views can
// take it without reaching up; Petrin names it as its own.
using Point = platform::geometry::Point;
using Size = platform::geometry::Size;
using Rect = platform::geometry::Rect;
using Anchor = platform::geometry::Anchor;

using platform::geometry::ceil;
using platform::geometry::floor;
using platform::geometry::hypot;
using platform::geometry::max;
using platform::geometry::min;
using platform::geometry::round;

}
