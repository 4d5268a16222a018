#pragma once

#include "Platform/Display/Screen.hpp"

namespace platform::display {

// Whether a compositing manager runs for the X screen that holds `screen` (every
// monitor of the desktop lies on the connection's X screen): the owner of the
// selection "_NET_WM_CM_S<n>". Without one, X11 shows a translucent window's
// pixels as if opaque. False without an X server. Any thread.
bool hasCompositingManager(ScreenId screen);

}
