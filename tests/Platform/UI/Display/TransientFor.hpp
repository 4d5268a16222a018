#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::ui::testing {

// WM_TRANSIENT_FOR of `window` as the X server holds it; 0 when unset.
inline xcb_window_t transientFor(xcb_window_t window)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    auto cookie = xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    auto* reply = xcb_get_property_reply(connection, cookie, nullptr);
    xcb_window_t parent = 0;
    if (reply && xcb_get_property_value_length(reply) == sizeof(xcb_window_t))
        parent = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    xcb_disconnect(connection);
    return parent;
}

}
