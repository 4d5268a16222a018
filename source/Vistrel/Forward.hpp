#pragma once

#include <cstdint>
#include <memory>

namespace platform::display {
class Screen;
}

namespace platform::graphics {
class Image;
}

namespace vistrel {

using WindowId = std::uint32_t;
using CapturedImage = std::shared_ptr<const platform::graphics::Image>;
using ScreenPtr = std::shared_ptr<platform::display::Screen>;

class Logger;
class Screen;
class ScreenUtility;
class ScreenSelection;
struct ScreenWindow;
class ScreenConfigurationObserver;

}
