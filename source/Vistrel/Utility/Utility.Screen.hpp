#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"

#include <cstdint>
#include <optional>

namespace vistrel {

using DisplayId = std::uint32_t;

// Coordinates and displays of the capture library. Window-server coordinates have
// their origin at the main screen's top-left, y down; bottom-left-origin (global)
// coordinates at its bottom-left, y up. Static members only; any thread.
class ScreenUtility {
public:
    ScreenUtility() = delete;

    // One reflection about the main screen's height converts either way.
    static petrin::Rect normalize(const petrin::Rect& rect);
    static petrin::Point normalize(petrin::Point point);

    // The first display the rectangle (window-server coordinates) overlaps; else the
    // first whose bounds hold it, edges included.
    static std::optional<DisplayId> display(const petrin::Rect& rect);
    // The first display holding the point (maximum edges out); else the first whose
    // bounds hold it, edges included.
    static std::optional<DisplayId> display(petrin::Point point);
    // The screen of the display under a point in global coordinates.
    static ScreenPtr screen(petrin::Point point);
    // Pixels per point of a display; 1.0 for an unknown one.
    static double factor(DisplayId display);
};

}
