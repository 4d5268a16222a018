// The capture library's tests need a QApplication (the overlay is a widget tree);
// it is made before any test on the offscreen platform. The offscreen platform
// makes OpenGL contexts only through an X server it finds when it starts, so the
// suites that render with OpenGL get the private Xvfb (with its window manager,
// settled before any test maps a window) before the application; the others start
// it themselves when they need it, and the unit tests never pay for it.
#include "Support/Xvfb.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_THREAD__)
// Qt is not instrumented: its raster engine hands work to its own thread pool, and
// what those threads share is invisible to ThreadSanitizer. Reports whose stacks
// run through Qt's libraries are left out; our own code is still checked. The
// selector's window suites run Qt on xcb, whose event loop is glib's (equally
// uninstrumented).
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libglib-2.0.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its caches until the process ends (Qt lays out the overlay's text);
// libdbus keeps a buffer that Qt on xcb opened (the selector's window suites).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string filter = ::testing::GTEST_FLAG(filter);
    // The selector's window suites and the overlay's X11 suite need Qt on X11: run
    // alone (as ctest runs every suite), they get the private Xvfb and Qt on xcb;
    // elsewhere they skip.
    if (filter.rfind("SelectorX11", 0) == 0 || filter.rfind("OverlayX11", 0) == 0) {
        support::Xvfb::ensure(true);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (filter == "*" || filter.find("ManagerTest") != std::string::npos)
        support::Xvfb::ensure(true);
    static int qtArgc = 1;
    static char name[] = "vistrel-tests";
    static char* qtArgv[] = {name, nullptr};
    // Never destroyed: objects posted to it may outlive main's locals.
    new QApplication(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
