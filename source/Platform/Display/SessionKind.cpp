#include "Platform/Display/SessionKind.hpp"

#include <cstdlib>
#include <cstring>

namespace platform::display {

bool isWaylandSession()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::strcmp(type, "wayland") == 0) || (display && *display);
}

}
