#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::display {
struct WindowDescription;
}

namespace vistrel {

// One window as the window list described it when the entry was made: an
// immutable snapshot that holds nothing of the window itself. Any thread.
struct ScreenWindow {
    struct Owner {
        std::int64_t pid = 0;
        std::optional<std::string> name;
        friend bool operator==(const Owner&, const Owner&) = default;
    };

    double alpha = 1;
    std::uint32_t backing = 0;
    // Global coordinates: origin at the main screen's bottom-left, y up.
    petrin::Rect frame;
    std::uint32_t id = 0;
    std::int64_t layer = 0;
    std::int64_t memoryUsage = 0;
    std::optional<std::string> name;
    std::optional<bool> isOnScreen;
    // Unmapped by its own program: closed or hidden, not minimized.
    std::optional<bool> isWithdrawn;
    Owner owner;
    std::uint32_t sharing = 0;

    // The bounds move from window-server into global coordinates. A description
    // without a layer or an owner pid gives 0 there (the X side always fills both
    // for the windows it lists; the filters that need them test the description).
    static ScreenWindow make(const platform::display::WindowDescription& description);

    // The display holding the frame, asked anew on every read; absent when none does.
    std::optional<std::uint32_t> display() const;

    friend bool operator==(const ScreenWindow&, const ScreenWindow&) = default;
};

}
