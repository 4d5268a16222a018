#pragma once

namespace vistrel {

// The workspace's permission helpers. The X11 desktop has neither a system
// settings application that grants capture nor a permission prompt to bring
// forward, so both answer false.
struct Workspace {
    static bool isSystemPreferencesOpen() { return false; }
    static bool activateAuthWarnings() { return false; }
};

}
