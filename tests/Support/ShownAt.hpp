#pragma once

// Header-only on purpose, like SliderKnob.hpp: only binaries that link Qt Widgets
// include it.

#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"

#include <QPoint>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace support {

// Waits until the window holding `widget` is what shows at `global` on the server. A
// popover or sheet just closed, or a window mapped but not raised yet, can still hold
// the point there, and a click sent now would land on it.
inline ::testing::AssertionResult waitUntilShownAt(XvfbInput& input, const QWidget& widget, QPoint global)
{
    const auto x = static_cast<std::int16_t>(global.x());
    const auto y = static_cast<std::int16_t>(global.y());
    xcb_window_t shown = XCB_NONE;
    xcb_window_t wanted = XCB_NONE;
    // Asked anew each time: a manager frames a window some time after it maps.
    if (pumpUntil([&] {
            shown = input.topLevelAt(x, y);
            wanted = input.topLevelOf(static_cast<xcb_window_t>(widget.window()->winId()));
            return shown == wanted;
        }, std::chrono::seconds(60)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "window " << shown << " shows at " << x << "," << y << ", not " << wanted << " (window "
                                         << widget.window()->winId() << ", " << widget.window()->metaObject()->className() << ")";
}

// Waits until the window holding `widget` is exposed, that is mapped by the manager. A
// window hidden before the manager has handled its map request is still framed and
// mapped afterwards, for a moment, over whatever the next click aims at.
inline ::testing::AssertionResult waitUntilExposed(const QWidget& widget)
{
    auto* window = widget.window();
    if (pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, std::chrono::seconds(60)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "window " << window->winId() << " (" << window->metaObject()->className() << ") never exposed";
}

}
