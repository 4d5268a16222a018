#pragma once

// Header-only on purpose, like SliderKnob.hpp: only binaries that link Qt Widgets
// include it.

#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace support {

// Waits until the window holding `widget` is what shows at `local` (in the widget) on
// the server, and gives the point's place on the screen in `global`. A popover or
// sheet just closed, or a window mapped but not raised yet, can still hold the point
// there, and a click sent now would land on it. The place is asked of Qt anew each
// time: until Qt has heard where the manager put a window it framed, it holds
// another place for it (seen as the screen's corner).
inline ::testing::AssertionResult waitUntilShownAt(XvfbInput& input, const QWidget& widget, QPoint local, QPoint& global)
{
    xcb_window_t shown = XCB_NONE;
    xcb_window_t wanted = XCB_NONE;
    if (pumpUntil([&] {
            global = widget.mapToGlobal(local);
            shown = input.topLevelAt(static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()));
            wanted = input.topLevelOf(static_cast<xcb_window_t>(widget.window()->winId()));
            return shown == wanted;
        }, std::chrono::seconds(60)))
        return ::testing::AssertionSuccess();
    QRect placed;
    auto* connection = input.connection();
    auto* translated = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, wanted, input.root(), 0, 0), nullptr);
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, wanted), nullptr);
    if (translated && geometry)
        placed = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
    std::free(translated);
    std::free(geometry);
    const QRect held = widget.window()->geometry();
    return ::testing::AssertionFailure() << "window " << shown << " shows at " << global.x() << "," << global.y() << ", not " << wanted
                                         << " (window " << widget.window()->winId() << ", " << widget.window()->metaObject()->className()
                                         << ", at " << held.x() << "," << held.y() << " " << held.width() << "x" << held.height()
                                         << " for Qt, at " << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                         << placed.height() << " on the server)";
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
