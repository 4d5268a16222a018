#pragma once

#include <memory>

namespace platform::display {
class Screen;
}

namespace vistrel {

using ScreenPtr = std::shared_ptr<platform::display::Screen>;

class Logger;
class Screen;
class ScreenUtility;
class ScreenSelection;
struct ScreenWindow;
class ScreenConfigurationObserver;

}
