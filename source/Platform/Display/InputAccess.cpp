#include "Platform/Display/InputAccess.hpp"

#include "Platform/Display/XConnection.hpp"

#include <xcb/xinput.h>

#include <cstdlib>

namespace platform::display {

bool serverHasInputExtension()
{
    auto x = XConnection::shared();
    if (!x)
        return false;
    auto* extension = xcb_get_extension_data(x->raw(), &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    auto* version = xcb_input_xi_query_version_reply(x->raw(), xcb_input_xi_query_version(x->raw(), 2, 0), nullptr);
    bool usable = version && version->major_version >= 2;
    std::free(version);
    return usable;
}

}
