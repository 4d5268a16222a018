#include "Platform/Display/WindowShape.hpp"

#include "Platform/Display/XConnection.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::display {

namespace {

// Qt's connection when there is one, so the shape reaches the server after Qt
// created and mapped the window.
xcb_connection_t* connection()
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>())
            return x11->connection();
    }
    auto shared = XConnection::shared();
    return shared ? shared->raw() : nullptr;
}

void apply(WindowId window, xcb_shape_kind_t kind, const std::optional<std::vector<graphics::Rect>>& rectangles)
{
    auto* c = connection();
    if (!c)
        return;
    if (!rectangles) {
        xcb_discard_reply(c, xcb_shape_mask_checked(c, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE).sequence);
    } else {
        std::vector<xcb_rectangle_t> list;
        for (const auto& r : *rectangles) {
            auto x = std::lround(r.origin.x);
            auto y = std::lround(r.origin.y);
            auto w = std::lround(r.origin.x + r.size.width) - x;
            auto h = std::lround(r.origin.y + r.size.height) - y;
            if (w <= 0 || h <= 0)
                continue;
            list.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                static_cast<std::uint16_t>(h)});
        }
        xcb_discard_reply(c, xcb_shape_rectangles_checked(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                                 static_cast<std::uint32_t>(list.size()), list.data())
                                 .sequence);
    }
    xcb_flush(c);
}

}

void WindowShape::setBounding(const std::optional<std::vector<graphics::Rect>>& rectangles)
{
    apply(m_window, XCB_SHAPE_SK_BOUNDING, rectangles);
}

void WindowShape::setInput(const std::optional<std::vector<graphics::Rect>>& rectangles)
{
    apply(m_window, XCB_SHAPE_SK_INPUT, rectangles);
}

std::vector<graphics::Rect> WindowShape::subtracting(const graphics::Rect& whole, const graphics::Rect& hole)
{
    const double left = whole.origin.x, top = whole.origin.y;
    const double right = left + whole.size.width, bottom = top + whole.size.height;
    const double holeLeft = std::clamp(hole.origin.x, left, right);
    const double holeRight = std::clamp(hole.origin.x + hole.size.width, left, right);
    const double holeTop = std::clamp(hole.origin.y, top, bottom);
    const double holeBottom = std::clamp(hole.origin.y + hole.size.height, top, bottom);
    if (holeLeft >= holeRight || holeTop >= holeBottom)
        return {whole};
    std::vector<graphics::Rect> parts;
    auto add = [&](double x0, double y0, double x1, double y1) {
        if (x1 > x0 && y1 > y0)
            parts.push_back(graphics::Rect::make(x0, y0, x1 - x0, y1 - y0));
    };
    add(left, top, right, holeTop);
    add(left, holeBottom, right, bottom);
    add(left, holeTop, holeLeft, holeBottom);
    add(holeRight, holeTop, right, holeBottom);
    return parts;
}

}
