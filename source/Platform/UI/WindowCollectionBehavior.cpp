#include "Platform/UI/WindowCollectionBehavior.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::ui::detail {

namespace {

xcb_connection_t* xConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The EWMH atoms of the application's connection, interned once.
xcb_ewmh_connection_t* ewmhConnection(xcb_connection_t* connection)
{
    static xcb_connection_t* interned = nullptr;
    static std::unique_ptr<xcb_ewmh_connection_t> ewmh;
    if (interned == connection && ewmh)
        return ewmh.get();
    auto made = std::make_unique<xcb_ewmh_connection_t>();
    auto* cookies = xcb_ewmh_init_atoms(connection, made.get());
    if (!xcb_ewmh_init_atoms_replies(made.get(), cookies, nullptr))
        return nullptr;
    if (ewmh)
        xcb_ewmh_connection_wipe(ewmh.get());
    ewmh = std::move(made);
    interned = connection;
    return ewmh.get();
}

}

void applyCollectionBehavior(QWidget& window, unsigned mask, bool mapped)
{
    auto* connection = xConnection();
    if (!connection || !window.windowHandle())
        return;
    auto* ewmh = ewmhConnection(connection);
    if (!ewmh)
        return;
    auto id = static_cast<xcb_window_t>(window.winId());
    std::vector<xcb_atom_t> states;
    if (mask & collectionBehavior::canJoinAllSpaces)
        states.push_back(ewmh->_NET_WM_STATE_STICKY);
    if (mask & (collectionBehavior::transient | collectionBehavior::ignoresCycle)) {
        states.push_back(ewmh->_NET_WM_STATE_SKIP_TASKBAR);
        states.push_back(ewmh->_NET_WM_STATE_SKIP_PAGER);
    }
    constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
    const bool everyDesktop = mask & collectionBehavior::canJoinAllSpaces;
    if (mapped) {
        for (auto state : states)
            xcb_ewmh_request_change_wm_state(ewmh, 0, id, XCB_EWMH_WM_STATE_ADD, state, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        if (everyDesktop)
            xcb_ewmh_request_change_wm_desktop(ewmh, 0, id, allDesktops, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    } else if (!states.empty() || everyDesktop) {
        // The window manager takes the states of a window it maps from the property;
        // states already there (Qt's own) stay.
        std::vector<xcb_atom_t> present;
        xcb_ewmh_get_atoms_reply_t reply;
        if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, id), &reply, nullptr)) {
            present.assign(reply.atoms, reply.atoms + reply.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&reply);
        }
        for (auto state : states) {
            if (std::find(present.begin(), present.end(), state) == present.end())
                present.push_back(state);
        }
        if (!states.empty())
            xcb_ewmh_set_wm_state(ewmh, id, static_cast<std::uint32_t>(present.size()), present.data());
        if (everyDesktop)
            xcb_ewmh_set_wm_desktop(ewmh, id, allDesktops);
    }
    xcb_flush(connection);
}

}
