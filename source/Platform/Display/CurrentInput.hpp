#pragma once

#include "Platform/Display/Modifiers.hpp"

namespace platform::display {

// The modifier keys held now, from the pointer query's key mask (the event
// system's class-level flags); none when the server cannot be asked. Any thread.
ModifierFlags currentModifierFlags();
// Whether Caps Lock is locked, from the XKB keyboard state (the keyboard's own
// record, which a mask reported with an event may lack). Any thread.
bool isCapsLockOn();

}
