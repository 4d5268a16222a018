#pragma once

#include "Platform/Graphics/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::display {

using WindowId = std::uint32_t;

// One top-level window as the window list describes it, at the moment it was read.
// Text fields hold text from other programs already sanitised (UTF-8, no control
// characters, at most 256 characters). A value.
struct WindowDescription {
    // 0 transparent to 1 opaque.
    double alpha = 1;
    // 0 retained, 1 non-retained, 2 buffered.
    std::uint32_t backing = 2;
    // Window-server coordinates: origin at the main screen's top-left, y down, frame
    // extents included.
    graphics::Rect bounds;
    WindowId id = 0;
    // The window level (WindowLevel); absent when it cannot be told.
    std::optional<std::int64_t> layer;
    std::int64_t memoryUsage = 0;
    std::optional<std::string> name;
    std::optional<bool> isOnScreen;
    // Unmapped by its own program (closed or hidden), not minimized or on another
    // desktop. Absent when it cannot be told.
    std::optional<bool> isWithdrawn;
    // Absent when neither the window nor the server says which process owns it.
    std::optional<std::int64_t> ownerPid;
    std::optional<std::string> ownerName;
    // 0 none, 1 read-only, 2 read-write.
    std::uint32_t sharing = 1;

    friend bool operator==(const WindowDescription&, const WindowDescription&) = default;
};

}
