#include "Platform/Display/CurrentInput.hpp"

#include "Platform/Display/OwnWindows.hpp"
#include "Platform/Display/XConnection.hpp"

#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace platform::display {

ModifierFlags currentModifierFlags()
{
    auto connection = XConnection::shared();
    if (!connection)
        return 0;
    auto* c = connection->raw();
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection->root()), nullptr);
    if (!reply)
        return 0;
    const auto flags = modifierFlagsForXState(reply->mask);
    std::free(reply);
    return flags;
}

bool isCapsLockOn()
{
    auto connection = XConnection::shared();
    if (!connection)
        return false;
    auto* c = connection->raw();
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [c] {
        auto* reply = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        available = reply && reply->supported;
        std::free(reply);
    });
    if (!available)
        return false;
    auto* reply = xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (!reply)
        return false;
    const bool locked = (reply->lockedMods & XCB_MOD_MASK_LOCK) != 0;
    std::free(reply);
    return locked;
}

std::optional<WindowId> ownWindowAt(graphics::Point rootPoint)
{
    auto connection = XConnection::shared();
    if (!connection)
        return std::nullopt;
    auto* c = connection->raw();
    const auto root = connection->root();
    auto* reply = xcb_translate_coordinates_reply(c,
        xcb_translate_coordinates(c, root, root, static_cast<std::int16_t>(std::floor(rootPoint.x)), static_cast<std::int16_t>(std::floor(rootPoint.y))),
        nullptr);
    if (!reply)
        return std::nullopt;
    const WindowId child = reply->child;
    std::free(reply);
    if (child == XCB_WINDOW_NONE || !OwnWindows::contains(child))
        return std::nullopt;
    return child;
}

}
