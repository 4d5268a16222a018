#pragma once

// Header-only on purpose, like WidgetApplication.hpp: only binaries that link the UI
// library include it.

#include "Platform/UI/Window.hpp"

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace support {

// Presses, drags and releases the left button at whole points of a widget through
// QTest, and makes the pointer the windows read (mouseLocationOutsideOfEventStream)
// stand at the same point, in root coordinates, as an X11 pointer would. The pointer
// goes back to the real one when the driver goes. Main thread.
class PointerDriver {
public:
    explicit PointerDriver(QWidget& widget) : m_widget(&widget)
    {
        platform::ui::Window::setPointerSource([this] { return m_root; });
    }
    ~PointerDriver() { platform::ui::Window::setPointerSource({}); }
    PointerDriver(const PointerDriver&) = delete;
    PointerDriver& operator=(const PointerDriver&) = delete;

    void press(QPoint point)
    {
        place(point);
        QTest::mousePress(m_widget, Qt::LeftButton, {}, point);
    }
    // A move with the left button held.
    void drag(QPoint point)
    {
        place(point);
        QTest::mouseMove(m_widget, point);
    }
    void release(QPoint point)
    {
        place(point);
        QTest::mouseRelease(m_widget, Qt::LeftButton, {}, point);
    }
    // Where the pointer stands, in root coordinates.
    QPoint rootPoint() const { return m_root; }

private:
    void place(QPoint point)
    {
        if (m_widget)
            m_root = m_widget->mapToGlobal(point);
    }

    QPointer<QWidget> m_widget;
    QPoint m_root;
};

}
