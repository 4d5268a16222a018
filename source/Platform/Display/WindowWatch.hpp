#pragma once

#include "Platform/Display/WindowDescription.hpp"

#include <memory>

namespace platform::display {

// Tells whether a window may have changed since it was last asked, from the X
// server's notifications instead of queries: a move or resize of the window or of
// any window it sits in (a manager's frame), a new parent, mapping, a property
// change (frame extents, names), a change of the root (screen layout), or the
// window's end. Its own connection and thread, idle while nothing happens. When
// the connection fails it always answers "changed", so a caller never misses one.
// Any thread.
class WindowWatch {
public:
    // None without a display.
    static std::shared_ptr<WindowWatch> make(WindowId id);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    WindowId window() const;
    // True (once) when anything was notified since the last call; true at first.
    bool takeChange();

private:
    struct Core;
    explicit WindowWatch(std::shared_ptr<Core> core);
    std::shared_ptr<Core> m_core;
};

}
