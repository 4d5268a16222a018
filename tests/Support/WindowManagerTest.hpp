#pragma once

// Header-only on purpose, like WidgetApplication.hpp: only binaries that link Qt
// Widgets include it.

#include "EventLoop.hpp" // same folder, as the library itself does not see tests/ as a root
#include "Xvfb.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace support {

// Widget tests that need a real X server and window manager (placement, focus,
// transient hints, input): a private Xvfb with openbox and the QApplication on xcb.
// A process already running an offscreen application cannot switch platforms, so
// the test skips there; ctest runs every suite in a process of its own.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto* existing = QCoreApplication::instance()) {
            if (!qobject_cast<QApplication*>(existing) || QGuiApplication::platformName() != "xcb")
                GTEST_SKIP() << "This process already runs a " << QGuiApplication::platformName().toStdString()
                             << " application; window manager tests need their own process.";
            // A window an earlier test of the process left on screen would cover this
            // test's windows and keep the keyboard from them.
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible())
                    widget->hide();
            }
            return;
        }
        Xvfb::ensure(true);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Without a session bus, the accessibility bridge's first look for one makes
        // libdbus autolaunch a bus through the X server, which can hang the test;
        // these tests need none, so an address that fails at once stands in.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavro-test-session-bus", 0);
        static int argc = 1;
        static char name[] = "tavro-window-manager-tests";
        static char* argv[] = { name, nullptr };
        static auto* application = new QApplication(argc, argv);
        (void)application;
    }
};

// <build>/test-output/<test binary>/<Suite>.<Case>.<state>.png, its folder made.
inline QString screenshotPath(const QString& state)
{
    auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString folder = QStringLiteral(TAVRO_BINARY_DIR "/test-output/") + QString::fromLocal8Bit(program_invocation_short_name);
    QDir().mkpath(folder);
    // Parameterised tests carry '/' in their names (Instance/Suite.Case/Param): one file, no sub-folders.
    const auto part = [](const char* name) { return QString::fromUtf8(name).replace(QLatin1Char('/'), QLatin1Char('-')); };
    return QStringLiteral("%1/%2.%3.%4.png").arg(folder, part(test->test_suite_name()), part(test->name()), state);
}

// Writes what `widget` draws at screenshotPath(state), for people to look at;
// returns the path written.
inline QString writeScreenshot(QWidget& widget, const QString& state)
{
    auto path = screenshotPath(state);
    widget.grab().save(path, "PNG");
    return path;
}

// Writes `picture` (a rendering made without a widget) at screenshotPath(state);
// returns the path written.
inline QString writeScreenshot(const QImage& picture, const QString& state)
{
    auto path = screenshotPath(state);
    picture.save(path, "PNG");
    return path;
}

// The whole screen as the X server shows it (the root window: stacking, frames and
// what a compositing manager draws), written at screenshotPath(state); returns the picture.
inline QImage writeRootScreenshot(const QString& state)
{
    auto picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    picture.save(screenshotPath(state), "PNG");
    return picture;
}

// A window of its own that sits over `below` (a sheet over its parent), drawn
// there with its edge outlined, written as writeScreenshot does.
inline QString writeScreenshot(QWidget& below, QWidget& above, const QString& state)
{
    QPixmap composite = below.grab();
    QPainter painter(&composite);
    auto offset = above.geometry().topLeft() - below.geometry().topLeft();
    painter.drawPixmap(offset, above.grab());
    painter.setPen(Qt::darkGray); // the edge, which a like background would hide
    painter.drawRect(QRect(offset, above.geometry().size() - QSize(1, 1)));
    painter.end();
    QLabel shot;
    shot.setPixmap(composite);
    shot.resize(composite.size());
    return writeScreenshot(shot, state);
}

// Starts the private X server with its window manager for a fixture that is no window
// manager test itself, before it makes the application that is then to run on it.
inline void startWindowManagerScreen()
{
    struct Screen final : WindowManagerTest {
        void TestBody() override { }
        void start() { SetUp(); }
    };
    Screen().start();
}

}
