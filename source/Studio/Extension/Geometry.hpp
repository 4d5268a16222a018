#pragma once

#include "Petrin/AppKit/EdgeInsets.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"

// Rectangles grown or shrunk by edge insets, taken from the standardised rectangle
// (y grows with `top`, as the timeline's flipped views measure). In the rectangle's
// own namespace so that the operators are found wherever both types meet.
namespace platform::geometry {

inline Rect operator+(const Rect& rect, const graphics::EdgeInsets& insets)
{
    return Rect::make(rect.minX() - insets.left, rect.minY() - insets.top, rect.width() + insets.left + insets.right,
        rect.height() + insets.top + insets.bottom);
}

inline Rect operator-(const Rect& rect, const graphics::EdgeInsets& insets)
{
    return Rect::make(rect.minX() + insets.left, rect.minY() + insets.top, rect.width() - (insets.left + insets.right),
        rect.height() - (insets.top + insets.bottom));
}

}
