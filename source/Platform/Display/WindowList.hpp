#pragma once

#include "Platform/Display/WindowDescription.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

// Options of a window-list query, numbered as the system's list options.
namespace WindowListOption {
inline constexpr std::uint32_t all = 0;
inline constexpr std::uint32_t onScreenOnly = 1;
inline constexpr std::uint32_t onScreenAboveWindow = 2;
inline constexpr std::uint32_t onScreenBelowWindow = 4;
inline constexpr std::uint32_t includingWindow = 8;
inline constexpr std::uint32_t excludeDesktopElements = 16;
}

// The top-level windows of the X display, front to back: the window manager's
// stacking list (_NET_CLIENT_LIST_STACKING) when one runs, the root's children
// otherwise. Descriptions are read from EWMH and ICCCM properties with all
// requests sent before any reply is read, so many windows cost one round trip; a
// window that vanished in between is left out. Any thread (XConnection).
class WindowList {
public:
    static std::vector<WindowId> stackingOrder();
    // With `relativeTo` 0 the above/below/including options have no window to refer to.
    static std::vector<WindowDescription> descriptions(std::uint32_t options, WindowId relativeTo = 0);
    // The windows `descriptions(options)` would consider, front to back, whose bounds
    // contain `point` (window-server coordinates; minimum edges inside, maximum
    // edges outside): a few requests a window instead of a whole description. The
    // on-screen and desktop filters are left to `descriptionsOf(ids, options)`.
    static std::vector<WindowId> windowsAt(graphics::Point point, std::uint32_t options);
    // In the order given, the vanished ones left out.
    static std::vector<WindowDescription> descriptionsOf(const std::vector<WindowId>& ids);
    // The same, kept or left out as `descriptions(options)` would (above/below aside).
    static std::vector<WindowDescription> descriptionsOf(const std::vector<WindowId>& ids, std::uint32_t options);
    // A window's bounds alone, as its description gives them, for a fraction of the
    // requests; absent when the window is gone.
    static std::optional<graphics::Rect> boundsOf(WindowId id);

    // The alpha (0 to 1) of the window's own pixel at a root-space point: 0 outside
    // its SHAPE bounding region, the pixel's alpha for a 32-bit window, else 1.
    // Absent when the window is gone.
    static std::optional<double> alphaAt(WindowId id, double rootX, double rootY);
};

// Text from another program made fit for a description or a log: decoded as UTF-8
// with U+FFFD for bad bytes, control characters and line breaks dropped, cut at
// 256 characters.
std::string sanitizedForeignText(std::string_view bytes);

}
