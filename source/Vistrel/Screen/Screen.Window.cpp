#include "Vistrel/Screen/Screen.Window.hpp"

#include "Platform/Display/WindowDescription.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

namespace vistrel {

ScreenWindow ScreenWindow::make(const platform::display::WindowDescription& description)
{
    ScreenWindow window;
    window.alpha = description.alpha;
    window.backing = description.backing;
    window.frame = ScreenUtility::normalize(toPetrin(description.bounds));
    window.id = description.id;
    window.layer = description.layer.value_or(0);
    window.memoryUsage = description.memoryUsage;
    window.sharing = description.sharing;
    window.owner = {description.ownerPid.value_or(0), description.ownerName};
    window.name = description.name;
    window.isOnScreen = description.isOnScreen;
    window.isWithdrawn = description.isWithdrawn;
    return window;
}

std::optional<std::uint32_t> ScreenWindow::display() const
{
    return ScreenUtility::display(ScreenUtility::normalize(frame));
}

}
