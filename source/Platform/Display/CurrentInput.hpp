#pragma once

#include "Platform/Display/Modifiers.hpp"
#include "Platform/Display/WindowDescription.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <optional>

namespace platform::display {

// The modifier keys held now, from the pointer query's key mask (the event
// system's class-level flags); none when the server cannot be asked. Any thread.
ModifierFlags currentModifierFlags();
// Whether Caps Lock is locked, from the XKB keyboard state (the keyboard's own
// record, which a mask reported with an event may lack). Any thread.
bool isCapsLockOn();
// The topmost top-level window at a point of the root window when it is one of
// ours (OwnWindows); none over another program's window or none at all. Any thread.
std::optional<WindowId> ownWindowAt(graphics::Point rootPoint);

}
