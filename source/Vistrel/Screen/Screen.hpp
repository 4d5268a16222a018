#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vistrel {

// What the capture library asks of screens, over the platform's screen objects of
// the current screen source. Global rectangles are in points, origin at the
// bottom-left of the main screen, y up; local ones are relative to a screen's frame
// origin, flipped ones measure y down from the screen's top edge. No state; any
// thread (each call reads the source's current list).
class Screen {
public:
    Screen() = delete;

    static std::vector<ScreenPtr> screens();
    static ScreenPtr main();

    // The screen's id widened; 0 for no screen.
    static std::int64_t id(const ScreenPtr& screen);
    static petrin::Rect frame(const ScreenPtr& screen);
    static double backingScaleFactor(const ScreenPtr& screen);
    // Origin (0, 0) and the frame's size.
    static petrin::Rect bounds(const ScreenPtr& screen);
    // The mode's rate rounded half away from zero (0 when the mode reports none);
    // absent without a mode.
    static std::optional<double> refreshRate(const ScreenPtr& screen);

    static ScreenPtr with(std::int64_t id);
    // The first screen whose frame holds the point (minimum edges in, maximum out).
    static ScreenPtr containing(petrin::Point point);
    // The largest overlap; an equal positive overlap goes to a later screen only
    // when the pointer lies on it.
    static ScreenPtr containing(const petrin::Rect& rect);
    // Among the screens at least as large as the rectangle, the nearest centre.
    static ScreenPtr closest(const petrin::Rect& rect);

    static petrin::Rect convertToLocal(const ScreenPtr& screen, const petrin::Rect& rect, bool flip = false);
    static petrin::Rect convertToGlobal(const ScreenPtr& screen, const petrin::Rect& rect, bool flip = false);

    // The pointer in global coordinates; (0, 0) when it cannot be read.
    static petrin::Point mouseLocation();
};

}
