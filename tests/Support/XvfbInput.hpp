#pragma once

// Input injection into the private X server through XTest. Header-only, so that
// only the test binaries that inject input link xcb and xcb-xtest.

#include "Support/XStacking.hpp"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace support {

// One XTest connection to $DISPLAY. Key codes are X keycodes (evdev + 8).
class XvfbInput {
public:
    XvfbInput()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("cannot connect to the X server");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XvfbInput() { xcb_disconnect(m_connection); }
    XvfbInput(const XvfbInput&) = delete;
    XvfbInput& operator=(const XvfbInput&) = delete;

    void press(std::uint8_t keycode) { fake(XCB_KEY_PRESS, keycode); }
    void release(std::uint8_t keycode) { fake(XCB_KEY_RELEASE, keycode); }

    // Presses the keys in order and releases them in reverse order.
    void chord(std::initializer_list<std::uint8_t> keycodes)
    {
        for (auto keycode : keycodes)
            fake(XCB_KEY_PRESS, keycode, false);
        for (auto it = std::rbegin(keycodes); it != std::rend(keycodes); ++it)
            fake(XCB_KEY_RELEASE, *it, false);
        sync();
    }

    void buttonPress(std::uint8_t button) { fake(XCB_BUTTON_PRESS, button); }
    void buttonRelease(std::uint8_t button) { fake(XCB_BUTTON_RELEASE, button); }
    // Two clicks sent together, so that the server stamps them within any double-click
    // interval however loaded the machine is.
    void doubleClick(std::uint8_t button)
    {
        for (int click = 0; click < 2; ++click) {
            fake(XCB_BUTTON_PRESS, button, false);
            fake(XCB_BUTTON_RELEASE, button, false);
        }
        sync();
    }

    void movePointer(std::int16_t x, std::int16_t y)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, x, y, 0);
        sync();
    }

    // The window that has the keyboard focus on the server now: where typed keys go,
    // whatever a client believes.
    xcb_window_t inputFocus()
    {
        auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        xcb_window_t focus = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return focus;
    }

    // Whether `window` and all its ancestors are mapped: drawn on the server now.
    bool viewable(xcb_window_t window) const
    {
        auto* attributes = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // Waits until the server has handled every request sent so far.
    void sync() { inputFocus(); }

    // What a pager or the title bar's close button asks of the window manager: the
    // manager then asks `window` to close (WM_DELETE_WINDOW).
    void closeThroughWindowManager(xcb_window_t window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // from a pager, which the manager always obeys
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        sync();
    }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    // The child of the root (a window manager's frame, or an unmanaged window) that
    // shows at (x, y) on the server now, or none.
    xcb_window_t topLevelAt(std::int16_t x, std::int16_t y)
    {
        auto* reply = xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, m_root, m_root, x, y), nullptr);
        xcb_window_t child = reply ? reply->child : XCB_NONE;
        std::free(reply);
        return child;
    }

    // The child of the root that holds `window`: its frame once a manager reparented it.
    xcb_window_t topLevelOf(xcb_window_t window) { return support::topLevelOf(m_connection, window); }

    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

private:
    void fake(std::uint8_t type, std::uint8_t detail, bool synchronous = true)
    {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        if (synchronous)
            sync();
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

}
