#pragma once

// Header-only, like ShownAt.hpp: only binaries that link the platform's UI include it.

#include "Platform/UI/WindowSizeHints.hpp"

#include <QGuiApplication>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace support {

// The frame the window manager drew around the window holding `widget`, as the X
// server has it: the content's place on the root widened by the manager's frame
// extents. None before the manager has framed it. Qt's own frame geometry can lag, or
// keep a frame it read while the manager was still building it, on a loaded machine.
inline std::optional<QRect> serverFrame(const QWidget& widget)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* connection = x11 ? x11->connection() : nullptr;
    auto* window = widget.window();
    auto extents = platform::ui::detail::frameExtents(*window);
    if (!connection || !extents || extents->isNull())
        return std::nullopt;
    auto const id = static_cast<xcb_window_t>(window->winId());
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    auto* placed = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, screen->root, 0, 0), nullptr);
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    std::optional<QRect> frame;
    if (placed && geometry)
        frame = QRect(placed->dst_x, placed->dst_y, geometry->width, geometry->height).marginsAdded(*extents);
    std::free(placed);
    std::free(geometry);
    return frame;
}

}
