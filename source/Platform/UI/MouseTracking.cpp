#include "Platform/UI/MouseTracking.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace platform::ui {

namespace {

using platform::display::Event;
using platform::display::EventType;

struct HeldKey {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

struct Session {
    QPointer<QWidget> widget;
    const QWidget* widgetAddress = nullptr;
    QPointer<QWidget> window;
    MouseTracking::Handler handler;
    std::vector<HeldKey> heldKeys;
    // Where the window was last seen, for the final event of a window that is going away.
    QPoint windowOrigin;
    double timestamp = 0;
    QMetaObject::Connection widgetDestroyed;
    QMetaObject::Connection windowDestroyed;
};

class Tracker;
Tracker* tracker = nullptr;
std::vector<std::unique_ptr<Session>> sessions;

Session* sessionOfWindow(const QWidget* window)
{
    auto found = std::find_if(sessions.begin(), sessions.end(), [&](const auto& session) { return session->window == window; });
    return found == sessions.end() ? nullptr : found->get();
}

void removeTrackerIfIdle();

// Ends `session`: it leaves the list first, so the handler's own work (which may begin
// another session or close the window) meets no half-ended session; then the handler
// gets `last`, and the held keys go to their widgets.
void end(Session* session, const Event& last)
{
    auto found = std::find_if(sessions.begin(), sessions.end(), [&](const auto& entry) { return entry.get() == session; });
    if (found == sessions.end())
        return;
    std::unique_ptr<Session> ended = std::move(*found);
    sessions.erase(found);
    QObject::disconnect(ended->widgetDestroyed);
    QObject::disconnect(ended->windowDestroyed);
    removeTrackerIfIdle();
    if (ended->handler)
        ended->handler(last);
    for (auto& held : ended->heldKeys) {
        if (held.receiver)
            QCoreApplication::sendEvent(held.receiver, held.event.get());
    }
}

// A left mouse up where the pointer is now, for sessions that end without one.
Event finalUp(const Session& session)
{
    Event event;
    event.type = EventType::leftMouseUp;
    event.clickCount = 1;
    event.timestamp = session.timestamp;
    event.window = session.window.data();
    QPoint origin = session.windowOrigin;
    QPoint screen;
    // A window being destroyed is no longer a Window here, and is not asked.
    if (auto* window = qobject_cast<Window*>(session.window.data())) {
        origin = window->geometry().topLeft();
        screen = window->mouseLocationOutsideOfEventStream() + origin;
    } else {
        screen = QCursor::pos();
    }
    event.screenLocation = {double(screen.x()), double(screen.y())};
    event.locationInWindow = {double(screen.x() - origin.x()), double(screen.y() - origin.y())};
    return event;
}

class Tracker : public QObject {
protected:
    bool eventFilter(QObject* receiver, QEvent* qtEvent) override
    {
        auto type = qtEvent->type();
        if (type == QEvent::Hide) {
            if (auto* session = sessionOfWindow(qobject_cast<QWidget*>(receiver))) {
                end(session, finalUp(*session));
                return false;
            }
        }
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress
            && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        // Widgets only: the native window hands each event on to one of them.
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget)
            return false;
        auto* session = sessionOfWindow(widget->window());
        if (!session)
            return false;
        switch (type) {
        case QEvent::ShortcutOverride:
            // Taken as an ordinary key, which is then held: no shortcut fires mid-drag.
            qtEvent->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            session->heldKeys.push_back({widget, std::unique_ptr<QEvent>(qtEvent->clone())});
            return true;
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(qtEvent);
            if (type == QEvent::MouseButtonRelease && mouse->button() != Qt::LeftButton)
                return false;
            Event event;
            platform::display::eventFromQEvent(*qtEvent, event, receiver);
            session->timestamp = event.timestamp;
            session->windowOrigin = session->window ? session->window->geometry().topLeft() : session->windowOrigin;
            if (type == QEvent::MouseButtonRelease) {
                end(session, event);
            } else if (!(mouse->buttons() & Qt::LeftButton)) {
                // The release went elsewhere (another grab, a lost window): end here.
                event.type = EventType::leftMouseUp;
                event.clickCount = 1;
                end(session, event);
            } else if (session->handler) {
                auto handler = session->handler;
                handler(event);
            }
            return true;
        }
        default:
            return false;
        }
    }
};

void removeTrackerIfIdle()
{
    if (sessions.empty() && tracker) {
        auto* idle = tracker;
        tracker = nullptr;
        QCoreApplication::instance()->removeEventFilter(idle);
        idle->deleteLater();
    }
}

}

void MouseTracking::begin(QWidget* widget, Handler handler)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!widget)
        return;
    QWidget* window = widget->window();
    if (auto* running = sessionOfWindow(window))
        end(running, finalUp(*running));
    auto session = std::make_unique<Session>();
    session->widget = widget;
    session->widgetAddress = widget;
    session->window = window;
    session->handler = std::move(handler);
    session->windowOrigin = window->geometry().topLeft();
    session->timestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    Session* raw = session.get();
    auto endOnDestruction = [raw] {
        auto found = std::find_if(sessions.begin(), sessions.end(), [&](const auto& entry) { return entry.get() == raw; });
        if (found != sessions.end())
            end(raw, finalUp(*raw));
    };
    if (!tracker) {
        tracker = new Tracker;
        QCoreApplication::instance()->installEventFilter(tracker);
    }
    session->widgetDestroyed = QObject::connect(widget, &QObject::destroyed, tracker, endOnDestruction);
    if (window != widget)
        session->windowDestroyed = QObject::connect(window, &QObject::destroyed, tracker, endOnDestruction);
    sessions.push_back(std::move(session));
}

bool MouseTracking::isTracking(const QWidget* widget)
{
    return widget && std::any_of(sessions.begin(), sessions.end(), [&](const auto& session) { return session->widgetAddress == widget && session->widget; });
}

}
