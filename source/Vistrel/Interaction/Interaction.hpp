#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <optional>
#include <string>

namespace platform::display {
struct Event;
class KeyboardLayout;
}

namespace vistrel {

// What the overlay shows of one keystroke or of the modifier keys held. A value.
struct KeyboardInteraction {
    enum class Kind { modifier, hotkey, universal, localized };

    Kind kind = Kind::localized;
    std::string name;

    // The interaction of a key-down or modifier-change event; none for any other
    // event and for a key that shows nothing. Key names come from `layout`, the
    // X server's ASCII-capable layout when none is given.
    static std::optional<KeyboardInteraction> make(const platform::display::Event& event,
        const platform::display::KeyboardLayout* layout = nullptr);

    friend bool operator==(const KeyboardInteraction&, const KeyboardInteraction&) = default;
};

// A click, relative to the captured area's origin (global coordinates, y up).
struct MouseInteraction {
    petrin::Point point;

    // Left, right and other button presses only; the event's root position is
    // taken into global coordinates before the origin is subtracted.
    static std::optional<MouseInteraction> make(const platform::display::Event& event, petrin::Point origin);

    friend bool operator==(const MouseInteraction&, const MouseInteraction&) = default;
};

}
