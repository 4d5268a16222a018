#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

class QCoreApplication;

namespace support {

// The test process's QCoreApplication, made on first use and kept for the whole
// process (Qt allows one per process, and it must outlive everything posted to
// it). Must first be reached from the main thread, as gtest runs tests there.
// A test binary that needs a QApplication (widgets) makes it before any test.
class EventLoop {
public:
    static QCoreApplication& application();

    // Processes the main thread's events until `condition` holds, or until
    // `bound` has passed; returns the condition's last value. Main thread only.
    static bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);
    // Processes the events that are already due, without waiting.
    static void processPending();
};

bool pumpUntil(std::function<bool()> condition, std::chrono::milliseconds bound);

// A fixture whose tests run with the application in place.
class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override { EventLoop::application(); }
};

}
