#pragma once

// Header-only on purpose, like WidgetApplication.hpp: only binaries that link Qt
// Widgets include it.

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace support {

// The second press of a double click on a widget and the release that ends it.
// QTest's double click on a widget sends the double-click press alone and keeps the
// button held in its own state for the rest of the process, so every later QTest
// move would arrive as a drag in whatever test runs next. The release is sent even
// when the double click took the widget away, to the state alone then.
inline void doubleClick(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint point = {})
{
    QPointer<QWidget> target(widget);
    QTest::mouseDClick(widget, button, {}, point);
    if (target)
        QTest::mouseRelease(target, button, {}, point);
    else
        QTestPrivate::qtestMouseButtons.setFlag(button, false);
}

}
