#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Display/WindowLevel.hpp"
#include "Vistrel/Forward.hpp"
#include "Vistrel/Screen/Screen.Window.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vistrel {

using WindowListOptions = std::uint32_t;

// What capture and selection ask of the window list: entries front to back, one
// window by id, the desktop and cursor windows, the window under a point. Static
// members only; each runs on its caller's thread against the X server.
class ScreenWindowUtility {
public:
    ScreenWindowUtility() = delete;

    // Options default to on-screen only; an empty set lists every window. Level and
    // owner filters leave out descriptions without a layer or an owner pid.
    static std::vector<ScreenWindow> windows(std::optional<WindowId> relativeTo = std::nullopt,
        std::optional<std::int32_t> ownedBy = std::nullopt, std::optional<std::int64_t> at = std::nullopt,
        std::optional<WindowListOptions> with = std::nullopt);
    static std::vector<ScreenWindow> windows(std::optional<WindowId> relativeTo, std::optional<std::int32_t> ownedBy,
        platform::display::WindowLevelKey at, std::optional<WindowListOptions> with = std::nullopt);

    // None when the window has closed.
    static std::optional<ScreenWindow> window(WindowId id);
    static std::vector<ScreenWindow> window(const std::vector<WindowId>& ids);
    // The frame `window(id)` would give, read alone (a few requests instead of the
    // whole description); none when the window has closed.
    static std::optional<petrin::Rect> frame(WindowId id);

    // The desktop-type window whose bounds are the screen's (the main screen's when none).
    static std::optional<ScreenWindow> desktopWindow(const ScreenPtr& screen = nullptr);
    static std::optional<ScreenWindow> desktop(const ScreenPtr& screen = nullptr) { return desktopWindow(screen); }

    // X draws the cursor in no window, so there is never one: always nothing, at
    // once, without asking the server.
    static std::optional<ScreenWindow> cursorWindow(std::optional<bool> onScreen = std::nullopt);
    static std::optional<ScreenWindow> cursor(std::optional<bool> onScreen = std::nullopt) { return cursorWindow(onScreen); }

    // The frontmost window of another program that paints at the point (global
    // coordinates): our own windows, docks, menus, the desktop and transparent
    // pixels are passed over.
    static std::optional<ScreenWindow> topmostWindow(petrin::Point point);
    // The frontmost of our own windows among the candidates, in stacking order.
    static std::optional<WindowId> topmostWindow(const std::vector<WindowId>& candidates);
};

}
