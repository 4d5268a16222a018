#pragma once

#include <optional>
#include <string>

namespace platform::ui {

// The mode the main loop runs in now, AppKit's answer when asked for the main run
// loop's current mode: none at the event loop's own level, "NSModalPanelRunLoopMode"
// during a modal run, "NSEventTrackingRunLoopMode" while a menu or popup runs its
// own loop. Main thread.
std::optional<std::string> mainRunLoopMode();

}
