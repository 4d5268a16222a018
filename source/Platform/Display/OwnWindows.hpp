#pragma once

#include "Platform/Display/WindowDescription.hpp"

#include <vector>

namespace platform::display {

// The top-level X windows of this process (the selector's shield and toolset
// register theirs). Whether a window is ours is answered here alone: the pid that
// other programs advertise on their windows proves nothing. Any thread.
class OwnWindows {
public:
    static void add(WindowId id);
    static void remove(WindowId id);
    static bool contains(WindowId id);
    static std::vector<WindowId> all();
};

}
