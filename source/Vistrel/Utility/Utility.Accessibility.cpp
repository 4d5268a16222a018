#include "Vistrel/Utility/Utility.Accessibility.hpp"

#include "Petrin/Foundation/TimerSchedule.hpp"
#include "Platform/Display/InputAccess.hpp"
#include "Platform/Display/SessionKind.hpp"
#include "Vistrel/Extension/Extension.AppKit.hpp"
#include "Vistrel/Vistrel.hpp"

namespace vistrel {

bool AccessibilityUtility::canControl()
{
    return !platform::display::isWaylandSession() && platform::display::serverHasInputExtension();
}

void AccessibilityUtility::requestControlAccess()
{
    auto repeating = petrin::TimerSchedule::scheduleWithInterval(0.2, [](petrin::TimerSchedule::Timer& timer) {
        if (Workspace::activateAuthWarnings())
            timer.invalidate();
    });
    petrin::TimerSchedule::scheduleWithDelay(1.0, [repeating] {
        if (!repeating->isValid())
            return;
        repeating->invalidate();
        openSystemPreferences();
    });
}

bool AccessibilityUtility::openSystemPreferences()
{
    logInfo([] { return std::string("AccessibilityUtility has no accessibility settings to open on this desktop."); });
    return false;
}

}
