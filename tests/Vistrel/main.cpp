// The capture library's tests need a QApplication (the overlay is a widget tree);
// it is made before any test on the offscreen platform, once the private Xvfb runs,
// so that the offscreen platform can make OpenGL contexts through it (Mesa).
#include "Support/Xvfb.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    support::Xvfb::ensure();
    static int qtArgc = 1;
    static char name[] = "vistrel-tests";
    static char* qtArgv[] = {name, nullptr};
    // Never destroyed: objects posted to it may outlive main's locals.
    new QApplication(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
