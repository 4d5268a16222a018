#pragma once

// Reads of the X server's state for the selector's window tests, through the
// tests' own XTest connection.

#include "Support/XvfbInput.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace vistrel::test {

inline bool isViewable(support::XvfbInput& input, std::uint64_t window)
{
    auto* reply = xcb_get_window_attributes_reply(input.connection(),
        xcb_get_window_attributes(input.connection(), static_cast<xcb_window_t>(window)), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

}
