#pragma once

#include <string>
#include <string_view>

namespace studio {

// The library's notification names: the type's unqualified name, the event's name
// and "Notification", joined without separators.
inline std::string notificationName(std::string_view typeName, std::string_view name)
{
    std::string result;
    result.reserve(typeName.size() + name.size() + 12);
    result.append(typeName).append(name).append("Notification");
    return result;
}

}
