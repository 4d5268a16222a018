#pragma once

#include <memory>
#include <string_view>

namespace platform::foundation {
class NotificationCenter;
}

namespace platform::system {

// The workspace's own notification center, apart from the default one: sleep and
// wake of the machine and of its screens are posted here, on the main thread.
std::shared_ptr<platform::foundation::NotificationCenter> workspaceNotificationCenter();

inline constexpr std::string_view workspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr std::string_view workspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";
inline constexpr std::string_view workspaceScreensDidSleepNotification = "NSWorkspaceScreensDidSleepNotification";
inline constexpr std::string_view workspaceScreensDidWakeNotification = "NSWorkspaceScreensDidWakeNotification";

}
