#pragma once

// Header-only on purpose: TestSupport links Qt Core only, while the binaries that
// include this link Qt Widgets through the library they test.

#include "EventLoop.hpp" // same folder, as the library itself does not see tests/ as a root

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace support {

// The test process's QApplication for widget tests, on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise. Made on first use, before anything made a
// plain QCoreApplication (EventLoop then reuses it), and kept until the process ends.
class WidgetApplication {
public:
    static QApplication& application()
    {
        if (auto* existing = QCoreApplication::instance()) {
            if (auto* widgets = qobject_cast<QApplication*>(existing))
                return *widgets;
            std::fputs("WidgetApplication: a QCoreApplication was made before the QApplication.\n", stderr);
            std::abort();
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "tavro-widget-tests";
        static char* argv[] = {name, nullptr};
        static auto* application = new QApplication(argc, argv);
        return *application;
    }
};

// Deletes the windows and widgets given to `deleteLater` (windows' deleters do), and
// what their deletion gives up in turn, now rather than at some later loop.
inline void deleteReleasedWidgetsNow()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A fixture whose tests run with the widget application in place, already while
// the fixture's own members (widgets) are built; pump events with EventLoop::pumpUntil.
class WidgetTest : public ::testing::Test {
protected:
    // Windows that earlier tests let go of are deleted later by their deleters: gone
    // before this test looks at the application's windows.
    WidgetTest()
    {
        WidgetApplication::application();
        deleteReleasedWidgetsNow();
    }
};

}
