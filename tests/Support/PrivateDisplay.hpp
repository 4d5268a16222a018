#pragma once

#include "Support/Xvfb.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace support {

// The process's shared X connection, its screen source and its keyboard layout open
// on the display named when they are first asked for, and keep it. In a test program
// started with DISPLAY set (a desktop's, xvfb-run's), a test that reads the screens
// before any test calls Xvfb::ensure() left them on that display, and a later test's
// windows on the private server were never found there. The private server therefore
// replaces such a display before the first test, so every test sees one server and
// none reaches the desktop; a program started without DISPLAY stays without one.
class PrivateDisplay : public testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY"))
            Xvfb::ensure();
    }
};

inline testing::Environment* const privateDisplay = testing::AddGlobalTestEnvironment(new PrivateDisplay);

}
