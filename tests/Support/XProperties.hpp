#pragma once

// Header-only: read back what a client or the window manager wrote on an X window,
// through a connection of the reader's own.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace support {

namespace detail {

inline xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

inline std::string atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply))) : std::string();
    std::free(reply);
    return name;
}

// The raw value of `property` on `window`, with its type and format; none when unset.
struct PropertyValue {
    xcb_atom_t type;
    int format;
    std::vector<std::uint8_t> bytes;
};

inline std::optional<PropertyValue> property(xcb_connection_t* connection, xcb_window_t window, const std::string& name)
{
    auto atom = internAtom(connection, name);
    auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::optional<PropertyValue> value;
    if (reply && reply->type != XCB_ATOM_NONE) {
        auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        value = PropertyValue { reply->type, reply->format, std::vector<std::uint8_t>(data, data + xcb_get_property_value_length(reply)) };
    }
    std::free(reply);
    return value;
}

}

// The names of the atoms in `window`'s _NET_WM_STATE, in the property's order.
inline std::vector<std::string> netWmStates(xcb_window_t window)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    std::vector<std::string> names;
    if (auto value = detail::property(connection, window, "_NET_WM_STATE"); value && value->format == 32) {
        for (std::size_t at = 0; at + 4 <= value->bytes.size(); at += 4)
            names.push_back(detail::atomName(connection, *reinterpret_cast<const std::uint32_t*>(value->bytes.data() + at)));
    }
    xcb_disconnect(connection);
    return names;
}

// Whether the running window manager lists `atom` in the root window's _NET_SUPPORTED
// (openbox, say, keeps a window on every desktop without listing it as sticky).
inline bool windowManagerSupports(const std::string& atom)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    auto root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool found = false;
    if (auto value = detail::property(connection, root, "_NET_SUPPORTED"); value && value->format == 32) {
        auto wanted = detail::internAtom(connection, atom);
        for (std::size_t at = 0; at + 4 <= value->bytes.size(); at += 4)
            found = found || *reinterpret_cast<const std::uint32_t*>(value->bytes.data() + at) == wanted;
    }
    xcb_disconnect(connection);
    return found;
}

// The first 32-bit value of `window`'s property `name`; none when unset.
inline std::optional<std::uint32_t> cardinalProperty(xcb_window_t window, const std::string& name)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    std::optional<std::uint32_t> found;
    if (auto value = detail::property(connection, window, name); value && value->format == 32 && value->bytes.size() >= 4)
        found = *reinterpret_cast<const std::uint32_t*>(value->bytes.data());
    xcb_disconnect(connection);
    return found;
}

// `window`'s _NET_WM_DESKTOP; none when unset.
inline std::optional<std::uint32_t> netWmDesktop(xcb_window_t window) { return cardinalProperty(window, "_NET_WM_DESKTOP"); }

// The state the window manager keeps in `window`'s WM_STATE (1 normal, 3 iconic);
// none while no manager has taken the window.
inline std::optional<std::uint32_t> wmState(xcb_window_t window) { return cardinalProperty(window, "WM_STATE"); }

// A text property of `window` (WM_WINDOW_ROLE, say); none when unset.
inline std::optional<std::string> textProperty(xcb_window_t window, const std::string& name)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    std::optional<std::string> text;
    if (auto value = detail::property(connection, window, name); value && value->format == 8)
        text = std::string(value->bytes.begin(), value->bytes.end());
    xcb_disconnect(connection);
    return text;
}

}
