#pragma once

#include "Platform/Graphics/Geometry.hpp"

#include <optional>

namespace platform::display {

// The one converter between the three spaces of the desktop:
// - root space: X's, origin at the top-left of the root window, y down;
// - window-server space: origin at the top-left of the main screen, y down;
// - global space: origin at the bottom-left of the main screen, y up (points).
// The main screen's frame comes from the current screen source, which keeps it from
// its last RandR update, so a conversion never waits for the server. Any thread.
class Coordinates {
public:
    static graphics::Rect mainRootFrame();
    static double mainScreenHeight();

    static graphics::Point rootToWindowServer(graphics::Point p);
    static graphics::Point windowServerToRoot(graphics::Point p);
    static graphics::Rect rootToWindowServer(const graphics::Rect& r);
    static graphics::Rect windowServerToRoot(const graphics::Rect& r);

    // One reflection about the main screen's height serves both ways.
    static graphics::Point reflect(graphics::Point p, double mainHeight);
    static graphics::Rect reflect(const graphics::Rect& r, double mainHeight);
    static graphics::Point windowServerToGlobal(graphics::Point p) { return reflect(p, mainScreenHeight()); }
    static graphics::Point globalToWindowServer(graphics::Point p) { return reflect(p, mainScreenHeight()); }
    static graphics::Rect windowServerToGlobal(const graphics::Rect& r) { return reflect(r, mainScreenHeight()); }
    static graphics::Rect globalToWindowServer(const graphics::Rect& r) { return reflect(r, mainScreenHeight()); }

    static graphics::Point rootToGlobal(graphics::Point p);
    static graphics::Point globalToRoot(graphics::Point p);
    static graphics::Rect rootToGlobal(const graphics::Rect& r);
    static graphics::Rect globalToRoot(const graphics::Rect& r);

    // The pointer in global coordinates; absent when it cannot be read.
    static std::optional<graphics::Point> pointerLocation();
};

}
