#pragma once

#include "Platform/Display/Screen.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

namespace vistrel::test {

using Monitor = platform::display::FakeScreenSource::Monitor;

inline platform::graphics::Rect rect(double x, double y, double w, double h)
{
    return platform::graphics::Rect::make(x, y, w, h);
}

// Installs a fake screen source for the test and the X one (or none) afterwards.
class FakeScreens : public support::EventLoopTest {
protected:
    void install(const std::vector<Monitor>& monitors)
    {
        source = platform::display::FakeScreenSource::make(monitors);
        platform::display::ScreenSource::setCurrent(source);
    }
    // A 1440×900 main screen at the origin and a second one to its right.
    void installTwo(double scale = 1.0)
    {
        install({{"main", rect(0, 0, 1440, 900), scale, 60.0, true}, {"right", rect(1440, 0, 1440, 900), scale, 60.0, false}});
    }
    void TearDown() override { platform::display::ScreenSource::setCurrent(nullptr); }

    std::shared_ptr<platform::display::FakeScreenSource> source;
};

}
