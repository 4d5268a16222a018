#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"

#include <cstdint>
#include <optional>
#include <vector>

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

    // Capture of an area (global coordinates) or of one window. No area: the whole
    // desktop without a window, the window's own bounds with one. No list options:
    // all windows without a window, the window alone with one. No image options:
    // the default. None when nothing could be captured.
    static CapturedImage capture(std::optional<petrin::Rect> area = std::nullopt,
        std::optional<WindowId> window = std::nullopt, std::optional<std::uint32_t> listOptions = std::nullopt,
        std::optional<std::uint32_t> imageOptions = std::nullopt);
    // The windows (front to back, id 0 standing for none) drawn over opaque black;
    // no options means opaque.
    static CapturedImage capture(std::optional<petrin::Rect> area, const std::vector<WindowId>& windows,
        std::optional<std::uint32_t> options = std::nullopt);

    // X11 asks no permission to read the screen: true at once, except in a Wayland
    // session, whose screen X11 cannot reach.
    static bool canCapture();
    // Requests counted since launch; X11 has nothing to request, so it stays 0.
    static std::int64_t captureAccessRequestCount();
    // Nothing to ask for on X11: no probe, no timer, the count unchanged.
    static void requestCaptureAccess(bool direct = false);
    // There is no privacy pane to open: false, after one info line.
    static bool openSystemPreferences();
};

}
