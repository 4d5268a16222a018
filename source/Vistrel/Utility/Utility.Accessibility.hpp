#pragma once

namespace vistrel {

// The permission to watch the keyboard. On X11 any client may read input through
// XInput 2, so the answer is whether the server offers it (and the session is not
// Wayland's); nothing ever prompts. Main thread.
class AccessibilityUtility {
public:
    AccessibilityUtility() = delete;

    static bool canControl();
    // Brings a permission prompt forward every 0.2 s until one appears (none does
    // here), and opens the settings after 1.0 s when none did.
    static void requestControlAccess();
    // There are no accessibility settings to open: false, after one info line.
    static bool openSystemPreferences();
};

}
