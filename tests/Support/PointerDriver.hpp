#pragma once

// Header-only on purpose, like WidgetApplication.hpp: only binaries that link the UI
// library include it.

#include "Platform/UI/Window.hpp"

#include "Support/EventLoop.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <vector>

namespace support {

// Presses, drags and releases the left button at whole points of a widget through
// QTest, and makes the pointer the widget's window reads (mouseLocationOutsideOfEventStream)
// stand at the same point, in root coordinates, as an X11 pointer would. That window
// reads the real pointer again when the driver goes. Main thread.
class PointerDriver {
public:
    explicit PointerDriver(QWidget& widget) : m_widget(&widget) { standIn(); }
    ~PointerDriver()
    {
        for (auto& window : m_windows) {
            if (window)
                window->setPointerSource({});
        }
    }
    PointerDriver(const PointerDriver&) = delete;
    PointerDriver& operator=(const PointerDriver&) = delete;

    void press(QPoint point)
    {
        place(point);
        QTest::mousePress(m_widget, Qt::LeftButton, {}, point);
    }
    // A move with the left button held. With no button held in QTest, a hover: QTest
    // moves the cursor, whose move reaches the window under it as a queued event,
    // which one round of events may leave behind other sources; the driver waits
    // until it has arrived.
    void drag(QPoint point)
    {
        place(point);
        if (!m_widget)
            return;
        const bool hover = QTestPrivate::qtestMouseButtons == Qt::NoButton;
        // The cursor sends nothing when it already stands there, nor to a window
        // that is not exposed.
        auto* window = m_widget->window()->windowHandle();
        const bool arrives = hover && QCursor::pos() != m_root && window && window->isExposed() && window->geometry().contains(m_root);
        MoveWatch watch(m_root);
        if (arrives)
            qApp->installEventFilter(&watch);
        QTest::mouseMove(m_widget, point);
        if (arrives) {
            support::pumpUntil([&] { return watch.arrived; }, std::chrono::minutes(1));
            qApp->removeEventFilter(&watch);
        }
    }
    void release(QPoint point)
    {
        place(point);
        QTest::mouseRelease(m_widget, Qt::LeftButton, {}, point);
    }
    // Where the pointer stands, in root coordinates.
    QPoint rootPoint() const { return m_root; }

private:
    // Notes a move to `global` reaching any window.
    struct MoveWatch : QObject {
        explicit MoveWatch(QPoint global) : global(global) { }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::MouseMove && watched->isWindowType()
                && static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == global)
                arrived = true;
            return false;
        }
        QPoint global;
        bool arrived = false;
    };

    void place(QPoint point)
    {
        if (!m_widget)
            return;
        m_root = m_widget->mapToGlobal(point);
        standIn();
    }
    // The widget may have moved to another window since the last point.
    void standIn()
    {
        auto* window = m_widget ? qobject_cast<platform::ui::Window*>(m_widget->window()) : nullptr;
        if (!window || std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end())
            return;
        window->setPointerSource([this] { return m_root; });
        m_windows.emplace_back(window);
    }

    QPointer<QWidget> m_widget;
    QPoint m_root;
    std::vector<QPointer<platform::ui::Window>> m_windows;
};

}
