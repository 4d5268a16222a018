#pragma once

#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace platform::ui::testing {

// Whether another client holds the pointer or the keyboard: a grab of our own would
// then fail. The window manager's menu, which a right or middle press on the bare
// desktop opens, holds both until it closes.
inline bool inputGrabbed(support::XvfbInput& input)
{
    auto* connection = input.connection();
    auto* pointer = xcb_grab_pointer_reply(connection,
        xcb_grab_pointer(connection, 0, input.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    bool pointerFree = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(pointer);
    if (pointerFree)
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    auto* keyboard = xcb_grab_keyboard_reply(connection,
        xcb_grab_keyboard(connection, 0, input.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    bool keyboardFree = keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(keyboard);
    if (keyboardFree)
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    input.sync();
    return !pointerFree || !keyboardFree;
}

// Leaves the server's input as a test that moves the pointer or types expects to find
// it: no button or key held (a test that failed between a press and its release
// leaves it down) and no grab of another client (a menu left open is closed with
// Escape). False when a grab stays.
inline bool letInputRest(support::XvfbInput& input)
{
    auto* connection = input.connection();
    if (auto* pointer = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, input.root()), nullptr)) {
        for (std::uint8_t button = 1; button <= 5; ++button) {
            if (pointer->mask & (XCB_BUTTON_MASK_1 << (button - 1)))
                input.buttonRelease(button);
        }
        std::free(pointer);
    }
    if (auto* keys = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr)) {
        for (int keycode = 8; keycode < 256; ++keycode) {
            if (keys->keys[keycode / 8] & (1 << (keycode % 8)))
                input.release(static_cast<std::uint8_t>(keycode));
        }
        std::free(keys);
    }
    if (!inputGrabbed(input))
        return true;
    constexpr std::uint8_t escapeKey = 9;
    input.chord({ escapeKey });
    return support::pumpUntil([&] { return !inputGrabbed(input); }, std::chrono::seconds(60));
}

}
