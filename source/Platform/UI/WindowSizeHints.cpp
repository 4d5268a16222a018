#include "Platform/UI/WindowSizeHints.hpp"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform::ui::detail {

namespace {

// Owned by the window it watches: goes with it.
class PropertyWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    PropertyWatch(QWidget& window, xcb_atom_t property, std::function<void()> changed)
        : QObject(&window)
        , m_window(&window)
        , m_property(property)
        , m_changed(std::move(changed))
    {
        setObjectName(nameFor(property));
        qApp->installNativeEventFilter(this);
    }
    ~PropertyWatch() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !m_window || !m_window->windowHandle())
            return false;
        auto const* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        auto const* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->atom == m_property && change->window == static_cast<xcb_window_t>(m_window->winId()))
            m_changed();
        return false;
    }

    static QString nameFor(xcb_atom_t property) { return QStringLiteral("platformPropertyWatch%1").arg(property); }

private:
    QWidget* m_window;
    xcb_atom_t m_property;
    std::function<void()> m_changed;
};

void watchProperty(QWidget& window, xcb_atom_t property, std::function<void()> changed)
{
    if (property == XCB_ATOM_NONE || window.findChild<QObject*>(PropertyWatch::nameFor(property), Qt::FindDirectChildrenOnly))
        return;
    new PropertyWatch(window, property, std::move(changed));
}

}

void watchSizeHints(QWidget& window, std::function<void()> changed)
{
    watchProperty(window, XCB_ATOM_WM_NORMAL_HINTS, std::move(changed));
}

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection)
{
    static constexpr char name[] = "_NET_FRAME_EXTENTS";
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    xcb_atom_t const atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}

void watchFrameExtents(QWidget& window, std::function<void()> changed)
{
    if (auto* server = connection())
        watchProperty(window, frameExtentsAtom(server), std::move(changed));
}

std::optional<QMargins> frameExtents(const QWidget& window)
{
    auto* server = connection();
    if (!server || !window.windowHandle())
        return std::nullopt;
    auto const id = static_cast<xcb_window_t>(window.winId());
    auto* reply = xcb_get_property_reply(server, xcb_get_property(server, 0, id, frameExtentsAtom(server), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> extents;
    if (reply && xcb_get_property_value_length(reply) == 4 * 4) {
        auto const* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        extents = QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]), static_cast<int>(sides[1]), static_cast<int>(sides[3]));
    }
    std::free(reply);
    return extents;
}

void releaseSizeHints(QWidget& window)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.windowHandle())
        return;
    auto const id = static_cast<xcb_window_t>(window.winId());
    xcb_size_hints_t hints {};
    if (!xcb_icccm_get_wm_normal_hints_reply(connection, xcb_icccm_get_wm_normal_hints(connection, id), &hints, nullptr))
        return;
    if (!(hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE))
        return;
    hints.flags &= ~XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    xcb_icccm_size_hints_set_min_size(&hints, std::min(hints.min_width, window.minimumWidth()), std::min(hints.min_height, window.minimumHeight()));
    xcb_icccm_set_wm_normal_hints(connection, id, &hints);
    xcb_flush(connection);
}

void fixSizeHints(QWidget& window, QSize size)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.windowHandle() || size.isEmpty())
        return;
    auto const id = static_cast<xcb_window_t>(window.winId());
    xcb_size_hints_t hints {};
    if (!xcb_icccm_get_wm_normal_hints_reply(connection, xcb_icccm_get_wm_normal_hints(connection, id), &hints, nullptr))
        hints = {};
    if ((hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE)
        && hints.min_width == size.width() && hints.max_width == size.width() && hints.min_height == size.height()
        && hints.max_height == size.height())
        return;
    xcb_icccm_size_hints_set_min_size(&hints, size.width(), size.height());
    xcb_icccm_size_hints_set_max_size(&hints, size.width(), size.height());
    xcb_icccm_set_wm_normal_hints(connection, id, &hints);
    xcb_flush(connection);
}

}
