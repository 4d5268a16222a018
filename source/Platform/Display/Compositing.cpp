#include "Platform/Display/Compositing.hpp"

#include "Platform/Display/XConnection.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace platform::display {

bool hasCompositingManager(ScreenId)
{
    auto connection = XConnection::shared();
    if (!connection || connection->hasError())
        return false;
    const auto selection = connection->atom("_NET_WM_CM_S" + std::to_string(connection->screenNumber()));
    if (!selection)
        return false;
    auto* reply = xcb_get_selection_owner_reply(connection->raw(), xcb_get_selection_owner(connection->raw(), selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

}
