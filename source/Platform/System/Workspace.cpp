#include "Platform/System/Workspace.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

namespace platform::system {

std::shared_ptr<platform::foundation::NotificationCenter> workspaceNotificationCenter()
{
    static auto const center = platform::foundation::NotificationCenter::make();
    return center;
}

}
