#pragma once

namespace platform::display {

// A Wayland session (XDG_SESSION_TYPE "wayland" or WAYLAND_DISPLAY set): its screen
// can neither be captured nor its input watched through X11. Read on every call.
bool isWaylandSession();

}
