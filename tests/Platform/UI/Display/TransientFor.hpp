#pragma once

#include <xcb/xcb.h>

#include <cstdint>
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

namespace platform::ui::testing {

// The ICCCM WM_STATE the window manager has set on `window`: 1 normal, 3 iconic;
// 0 while it has not managed the window.
inline std::uint32_t wmState(xcb_window_t window)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    auto atomCookie = xcb_intern_atom(connection, 1, 8, "WM_STATE");
    auto* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    std::uint32_t state = 0;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        auto cookie = xcb_get_property(connection, 0, window, atom->atom, atom->atom, 0, 2);
        auto* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (reply && xcb_get_property_value_length(reply) >= static_cast<int>(sizeof(std::uint32_t)))
            state = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return state;
}

}
