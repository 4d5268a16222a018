#include "Platform/UI/WindowSizeHints.hpp"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

namespace platform::ui::detail {

namespace {

// Owned by the window it watches: goes with it.
class SizeHintsWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    SizeHintsWatch(QWidget& window, std::function<void()> changed)
        : QObject(&window)
        , m_window(&window)
        , m_changed(std::move(changed))
    {
        setObjectName(QString::fromLatin1(name));
        qApp->installNativeEventFilter(this);
    }
    ~SizeHintsWatch() override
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
        if (change->atom == XCB_ATOM_WM_NORMAL_HINTS && change->window == static_cast<xcb_window_t>(m_window->winId()))
            m_changed();
        return false;
    }

    static constexpr const char* name = "platformSizeHintsWatch";

private:
    QWidget* m_window;
    std::function<void()> m_changed;
};

}

void watchSizeHints(QWidget& window, std::function<void()> changed)
{
    if (window.findChild<QObject*>(QString::fromLatin1(SizeHintsWatch::name), Qt::FindDirectChildrenOnly))
        return;
    new SizeHintsWatch(window, std::move(changed));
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
