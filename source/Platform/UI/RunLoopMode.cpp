#include "Platform/UI/RunLoopMode.hpp"

#include "Platform/UI/Application.hpp"

#include <QApplication>

namespace platform::ui {

std::optional<std::string> mainRunLoopMode()
{
    if (QApplication::activePopupWidget())
        return std::string("NSEventTrackingRunLoopMode");
    if (Application::shared().modalWindow() || QApplication::activeModalWidget())
        return std::string("NSModalPanelRunLoopMode");
    return std::nullopt;
}

}
