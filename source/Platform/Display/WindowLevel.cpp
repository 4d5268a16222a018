#include "Platform/Display/WindowLevel.hpp"

namespace platform::display {

std::int32_t windowLevel(WindowLevelKey key)
{
    switch (key) {
    case WindowLevelKey::base:
    case WindowLevelKey::minimum:
    case WindowLevelKey::desktop:
        return WindowLevel::desktop;
    case WindowLevelKey::backstopMenu: return WindowLevel::backstopMenu;
    case WindowLevelKey::normal: return WindowLevel::normal;
    case WindowLevelKey::floating:
    case WindowLevelKey::tornOffMenu:
        return WindowLevel::floating;
    case WindowLevelKey::dock: return WindowLevel::dock;
    case WindowLevelKey::mainMenu: return WindowLevel::mainMenu;
    case WindowLevelKey::status: return WindowLevel::status;
    case WindowLevelKey::modalPanel: return WindowLevel::modalPanel;
    case WindowLevelKey::popUpMenu: return WindowLevel::popUpMenu;
    case WindowLevelKey::dragging: return WindowLevel::dragging;
    case WindowLevelKey::screenSaver: return WindowLevel::screenSaver;
    case WindowLevelKey::maximum: return WindowLevel::maximum;
    case WindowLevelKey::overlay: return WindowLevel::overlay;
    case WindowLevelKey::help: return WindowLevel::help;
    case WindowLevelKey::utility: return WindowLevel::utility;
    case WindowLevelKey::desktopIcon: return WindowLevel::desktop + 20;
    case WindowLevelKey::cursor: return WindowLevel::cursor;
    case WindowLevelKey::assistiveTechHigh: return WindowLevel::assistiveTechHigh;
    }
    return WindowLevel::normal;
}

}
