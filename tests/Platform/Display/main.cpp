// Display tests need a QGuiApplication (windows, key events); it is made before any
// test, on the offscreen platform, and X clients of our own reach the private Xvfb.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "platform-display-tests";
    static char* qtArgv[] = { name, nullptr };
    // Never destroyed: objects posted to it may outlive main's locals.
    new QGuiApplication(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
