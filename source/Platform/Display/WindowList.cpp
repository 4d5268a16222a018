#include "Platform/Display/WindowList.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/WindowLevel.hpp"
#include "Platform/Display/XConnection.hpp"
#include "Platform/Display/XReply.hpp"

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_map>

namespace platform::display {

namespace {

constexpr std::size_t maximumTextLength = 256;
constexpr std::uint32_t allDesktops = 0xffffffff;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// One code point from `bytes` at `index`, or U+FFFD for one bad byte.
char32_t decodeOne(std::string_view bytes, std::size_t& index)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(index);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || index + length > bytes.size()) {
        ++index;
        return U'\uFFFD';
    }
    char32_t c = length == 1 ? lead : lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(index + i);
        if ((next & 0xc0) != 0x80) {
            ++index;
            return U'\uFFFD';
        }
        c = (c << 6) | (next & 0x3f);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        ++index;
        return U'\uFFFD';
    }
    index += length;
    return c;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t netName, name, pid, wmClass, type, state, desktop, extents, opacity, wmState;
};

xcb_get_property_cookie_t property(xcb_connection_t* c, WindowId id, std::uint32_t atom, std::uint32_t type,
    std::uint32_t length = 256)
{
    return xcb_get_property(c, 0, id, atom, type, 0, length);
}

std::optional<std::string> propertyText(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

std::vector<std::uint32_t> propertyCardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 32)
        return {};
    auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

struct Atoms {
    std::uint32_t netName, utf8, netPid, netType, netState, netDesktop, netFrameExtents, netOpacity;
    std::uint32_t typeDesktop, typeDock, typeMenu, typePopupMenu, typeDropdownMenu, typeTooltip, typeNotification,
        typeCombo, typeDnd, typeUtility, typeToolbar;
    std::uint32_t stateAbove, stateBelow, stateHidden;
    std::uint32_t clientListStacking, currentDesktop, wmState;

    explicit Atoms(XConnection& x)
    {
        netName = x.atom("_NET_WM_NAME");
        utf8 = x.atom("UTF8_STRING");
        netPid = x.atom("_NET_WM_PID");
        netType = x.atom("_NET_WM_WINDOW_TYPE");
        netState = x.atom("_NET_WM_STATE");
        netDesktop = x.atom("_NET_WM_DESKTOP");
        netFrameExtents = x.atom("_NET_FRAME_EXTENTS");
        netOpacity = x.atom("_NET_WM_WINDOW_OPACITY");
        typeDesktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        typeDock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
        typeMenu = x.atom("_NET_WM_WINDOW_TYPE_MENU");
        typePopupMenu = x.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
        typeDropdownMenu = x.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
        typeTooltip = x.atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
        typeNotification = x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
        typeCombo = x.atom("_NET_WM_WINDOW_TYPE_COMBO");
        typeDnd = x.atom("_NET_WM_WINDOW_TYPE_DND");
        typeUtility = x.atom("_NET_WM_WINDOW_TYPE_UTILITY");
        typeToolbar = x.atom("_NET_WM_WINDOW_TYPE_TOOLBAR");
        stateAbove = x.atom("_NET_WM_STATE_ABOVE");
        stateBelow = x.atom("_NET_WM_STATE_BELOW");
        stateHidden = x.atom("_NET_WM_STATE_HIDDEN");
        clientListStacking = x.atom("_NET_CLIENT_LIST_STACKING");
        currentDesktop = x.atom("_NET_CURRENT_DESKTOP");
        wmState = x.atom("WM_STATE");
    }
};

Atoms& atoms(XConnection& x)
{
    // Atoms stay valid for the server's life; a new connection to another server
    // would need new ones, which the tests (one server per process) never make.
    static Atoms instance(x);
    return instance;
}

std::int32_t levelOf(const Atoms& a, const std::vector<std::uint32_t>& types, const std::vector<std::uint32_t>& states,
    bool overrideRedirect)
{
    auto has = [](const std::vector<std::uint32_t>& list, std::uint32_t atom) {
        return atom && std::find(list.begin(), list.end(), atom) != list.end();
    };
    if (!types.empty()) {
        auto type = types.front();
        if (type == a.typeDesktop)
            return WindowLevel::desktop;
        if (type == a.typeDock)
            return WindowLevel::dock;
        if (type == a.typeMenu || type == a.typePopupMenu || type == a.typeDropdownMenu || type == a.typeTooltip
            || type == a.typeCombo || type == a.typeNotification)
            return WindowLevel::popUpMenu;
        if (type == a.typeDnd)
            return WindowLevel::dragging;
    }
    if (overrideRedirect)
        return WindowLevel::popUpMenu;
    if (has(states, a.stateAbove))
        return WindowLevel::floating;
    if (has(states, a.stateBelow))
        return WindowLevel::below;
    if (has(types, a.typeUtility) || has(types, a.typeToolbar))
        return WindowLevel::floating;
    return WindowLevel::normal;
}

std::optional<std::string> processName(std::int64_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name))
        return std::nullopt;
    return name;
}

xcb_res_query_client_ids_cookie_t askResourcePid(xcb_connection_t* c, WindowId id)
{
    xcb_res_client_id_spec_t spec {id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

std::optional<std::int64_t> resourcePid(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie)
{
    ReplyPtr<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
            return *xcb_res_client_id_value_value(it.data);
    }
    return std::nullopt;
}

// The root position of a window's outer edge (border included), from its origin
// inside the border (where translating (0, 0) to the root puts it), grown by the
// frame its manager drew (_NET_FRAME_EXTENTS: left, right, top, bottom).
graphics::Rect outerBounds(const xcb_get_geometry_reply_t& geometry, int originX, int originY,
    const std::vector<std::uint32_t>& extents)
{
    double left = 0, right = 0, top = 0, bottom = 0;
    if (extents.size() == 4) {
        left = extents[0];
        right = extents[1];
        top = extents[2];
        bottom = extents[3];
    }
    double rootX = originX - geometry.border_width - left;
    double rootY = originY - geometry.border_width - top;
    double width = geometry.width + 2.0 * geometry.border_width + left + right;
    double height = geometry.height + 2.0 * geometry.border_width + top + bottom;
    auto mainRoot = Coordinates::mainRootFrame();
    return graphics::Rect::make(rootX - mainRoot.origin.x, rootY - mainRoot.origin.y, width, height);
}

std::vector<WindowDescription> describe(XConnection& x, const std::vector<WindowId>& ids)
{
    auto* c = x.raw();
    const auto& a = atoms(x);
    // Sent with the windows' requests, so the whole description is one round trip.
    auto desktopCookie = property(c, x.root(), a.currentDesktop, XCB_ATOM_CARDINAL, 1);
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    for (auto id : ids) {
        Cookies k;
        k.attributes = xcb_get_window_attributes(c, id);
        k.geometry = xcb_get_geometry(c, id);
        k.position = xcb_translate_coordinates(c, id, x.root(), 0, 0);
        k.netName = property(c, id, a.netName, a.utf8);
        k.name = property(c, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        k.pid = property(c, id, a.netPid, XCB_ATOM_CARDINAL, 1);
        k.wmClass = property(c, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        k.type = property(c, id, a.netType, XCB_ATOM_ATOM, 16);
        k.state = property(c, id, a.netState, XCB_ATOM_ATOM, 32);
        k.desktop = property(c, id, a.netDesktop, XCB_ATOM_CARDINAL, 1);
        k.extents = property(c, id, a.netFrameExtents, XCB_ATOM_CARDINAL, 4);
        k.opacity = property(c, id, a.netOpacity, XCB_ATOM_CARDINAL, 1);
        k.wmState = property(c, id, a.wmState, a.wmState, 2);
        cookies.push_back(k);
    }
    const auto desktopValues = propertyCardinals(c, desktopCookie);
    const std::uint32_t desktopNow = desktopValues.empty() ? allDesktops : desktopValues.front();
    std::vector<WindowDescription> result;
    result.reserve(ids.size());
    // WM_CLASS of each description, for owners without a process name.
    std::vector<std::optional<std::string>> classes;
    classes.reserve(ids.size());
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const auto& k = cookies[index];
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        ReplyPtr<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, k.position, nullptr));
        auto netName = propertyText(c, k.netName);
        auto name = propertyText(c, k.name);
        auto pid = propertyCardinals(c, k.pid);
        auto wmClass = propertyText(c, k.wmClass);
        auto types = propertyCardinals(c, k.type);
        auto states = propertyCardinals(c, k.state);
        auto desktop = propertyCardinals(c, k.desktop);
        auto extents = propertyCardinals(c, k.extents);
        auto opacity = propertyCardinals(c, k.opacity);
        auto wmState = propertyCardinals(c, k.wmState);
        // Gone between the listing and the query.
        if (!attributes || !geometry || !position)
            continue;
        if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;

        WindowDescription d;
        d.id = ids[index];
        d.alpha = opacity.empty() ? 1.0 : double(opacity.front()) / double(0xffffffffu);
        d.backing = 2;
        d.bounds = outerBounds(*geometry, position->dst_x, position->dst_y, extents);
        d.layer = levelOf(a, types, states, attributes->override_redirect);
        d.memoryUsage = std::int64_t(geometry->width) * geometry->height * geometry->depth / 8;
        if (netName)
            d.name = sanitizedForeignText(*netName);
        else if (name)
            d.name = sanitizedForeignText(*name);
        bool hidden = std::find(states.begin(), states.end(), a.stateHidden) != states.end() && a.stateHidden;
        bool onDesktop = desktop.empty() || desktop.front() == allDesktops || desktopNow == allDesktops
            || desktop.front() == desktopNow;
        d.isOnScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && onDesktop;
        // Unmapped by its program (closed, hidden away), not by the window manager:
        // a manager keeps WM_STATE normal or iconic for windows it minimizes or
        // puts on other desktops; without a manager nothing sets it at all.
        constexpr std::uint32_t withdrawnState = 0;
        d.isWithdrawn = attributes->map_state == XCB_MAP_STATE_UNMAPPED && !hidden
            && (wmState.empty() || wmState.front() == withdrawnState);
        if (!pid.empty())
            d.ownerPid = pid.front();
        d.sharing = 1;
        result.push_back(std::move(d));
        classes.push_back(std::move(wmClass));
    }
    // Windows that do not name their pid ask the server for their client's, all
    // questions sent before any answer is read.
    std::vector<std::pair<std::size_t, xcb_res_query_client_ids_cookie_t>> pidCookies;
    for (std::size_t index = 0; index < result.size(); ++index) {
        if (!result[index].ownerPid)
            pidCookies.push_back({index, askResourcePid(c, result[index].id)});
    }
    for (const auto& [index, cookie] : pidCookies)
        result[index].ownerPid = resourcePid(c, cookie);
    // Most windows share a few owners: each process's name is read once per call.
    std::unordered_map<std::int64_t, std::optional<std::string>> processNames;
    for (std::size_t index = 0; index < result.size(); ++index) {
        auto& d = result[index];
        if (d.ownerPid) {
            auto known = processNames.find(*d.ownerPid);
            if (known == processNames.end())
                known = processNames.emplace(*d.ownerPid, processName(*d.ownerPid)).first;
            d.ownerName = known->second;
        }
        const auto& wmClass = classes[index];
        if (!d.ownerName && wmClass) {
            // WM_CLASS holds instance NUL class NUL.
            auto first = wmClass->find('\0');
            if (first != std::string::npos) {
                auto second = wmClass->find('\0', first + 1);
                d.ownerName = wmClass->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            }
        }
        if (d.ownerName)
            d.ownerName = sanitizedForeignText(*d.ownerName);
    }
    return result;
}

}

std::string sanitizedForeignText(std::string_view bytes)
{
    std::string out;
    out.reserve(std::min(bytes.size(), maximumTextLength * 4));
    std::size_t index = 0;
    std::size_t characters = 0;
    while (index < bytes.size() && characters < maximumTextLength) {
        char32_t c = decodeOne(bytes, index);
        if (isControl(c))
            continue;
        appendUtf8(out, c);
        ++characters;
    }
    return out;
}

namespace {

// The stacking order, and the root's children (sorted) to tell which of the
// listed windows lie straight on the root.
struct Stacking {
    std::vector<WindowId> ids;
    std::vector<WindowId> rootChildren;

    bool onRoot(WindowId id) const { return std::binary_search(rootChildren.begin(), rootChildren.end(), id); }
};

Stacking readStacking(const std::shared_ptr<XConnection>& x);

}

std::vector<WindowId> WindowList::stackingOrder()
{
    auto x = XConnection::shared();
    if (!x)
        return {};
    return readStacking(x).ids;
}

namespace {

Stacking readStacking(const std::shared_ptr<XConnection>& x)
{
    Stacking stacking;
    auto& ids = stacking.ids;
    auto* c = x->raw();
    // Both asked before either answer is read: one round trip.
    auto clientsCookie = property(c, x->root(), atoms(*x).clientListStacking, XCB_ATOM_WINDOW, 65536);
    auto treeCookie = xcb_query_tree(c, x->root());
    auto clients = propertyCardinals(c, clientsCookie);
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
    if (!tree)
        return {};
    auto* childrenData = xcb_query_tree_children(tree.get());
    std::vector<WindowId> children(childrenData, childrenData + xcb_query_tree_children_length(tree.get()));
    stacking.rootChildren = children;
    std::sort(stacking.rootChildren.begin(), stacking.rootChildren.end());
    if (clients.empty()) {
        ids.assign(children.rbegin(), children.rend());
        return stacking;
    }
    // The window manager lists the windows it manages; the root's children give the
    // real stacking, with the unmanaged (override-redirect) menus and pop-ups among
    // the managers' frames. Each client is found under its frame by walking up its
    // parents, a level at a time with all requests of a level sent together.
    std::unordered_map<WindowId, WindowId> clientOfTopLevel;
    std::vector<std::pair<WindowId, WindowId>> pending; // (client, window to ask)
    for (auto client : clients)
        pending.push_back({client, client});
    for (int depth = 0; depth < 8 && !pending.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& entry : pending)
            cookies.push_back(xcb_query_tree(c, entry.second));
        std::vector<std::pair<WindowId, WindowId>> next;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            ReplyPtr<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookies[i], nullptr));
            if (!reply)
                continue;
            if (reply->parent == x->root() || reply->parent == XCB_NONE)
                clientOfTopLevel[pending[i].second] = pending[i].first;
            else
                next.push_back({pending[i].first, reply->parent});
        }
        pending = std::move(next);
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    for (auto child : children)
        attributeCookies.push_back(xcb_get_window_attributes(c, child));
    std::vector<bool> unmanaged(children.size(), false);
    for (std::size_t i = 0; i < children.size(); ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
        unmanaged[i] = attributes && attributes->override_redirect && attributes->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
    }
    for (std::size_t i = children.size(); i-- > 0;) {
        if (auto found = clientOfTopLevel.find(children[i]); found != clientOfTopLevel.end())
            ids.push_back(found->second);
        else if (unmanaged[i])
            ids.push_back(children[i]);
    }
    return stacking;
}

// The windows a list with `options` covers, front to back, before the on-screen
// and desktop filters; `stacking` is what they were picked from.
std::vector<WindowId> listedWindows(
    const std::shared_ptr<XConnection>& x, std::uint32_t options, WindowId relativeTo, Stacking& stacking)
{
    stacking = readStacking(x);
    const auto& order = stacking.ids;
    bool above = options & WindowListOption::onScreenAboveWindow;
    bool below = options & WindowListOption::onScreenBelowWindow;
    bool including = options & WindowListOption::includingWindow;
    if (relativeTo == 0 || !(above || below || including))
        return order;
    auto position = std::find(order.begin(), order.end(), relativeTo);
    if (position == order.end())
        return {};
    if (!above && !below)
        return {relativeTo};
    std::vector<WindowId> ids;
    if (above)
        ids.insert(ids.end(), order.begin(), position);
    if (including)
        ids.push_back(relativeTo);
    if (below)
        ids.insert(ids.end(), position + 1, order.end());
    return ids;
}

std::vector<WindowDescription> filtered(std::vector<WindowDescription> all, std::uint32_t options, WindowId relativeTo)
{
    bool above = options & WindowListOption::onScreenAboveWindow;
    bool below = options & WindowListOption::onScreenBelowWindow;
    bool onScreenOnly = (options & WindowListOption::onScreenOnly) || above || below;
    bool excludeDesktop = options & WindowListOption::excludeDesktopElements;
    std::vector<WindowDescription> kept;
    kept.reserve(all.size());
    for (auto& d : all) {
        if (onScreenOnly && d.id != relativeTo && !d.isOnScreen.value_or(false))
            continue;
        if (excludeDesktop && d.layer == WindowLevel::desktop)
            continue;
        kept.push_back(std::move(d));
    }
    return kept;
}

struct BoundsCookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t extents;
};

BoundsCookies askBounds(XConnection& x, WindowId id)
{
    auto* c = x.raw();
    return {xcb_get_window_attributes(c, id), xcb_get_geometry(c, id), xcb_translate_coordinates(c, id, x.root(), 0, 0),
        property(c, id, atoms(x).netFrameExtents, XCB_ATOM_CARDINAL, 4)};
}

// Absent for a window that is gone or input-only, as in a description.
std::optional<graphics::Rect> boundsReply(XConnection& x, const BoundsCookies& k)
{
    auto* c = x.raw();
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, k.position, nullptr));
    auto extents = propertyCardinals(c, k.extents);
    if (!attributes || !geometry || !position || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;
    return outerBounds(*geometry, position->dst_x, position->dst_y, extents);
}

}

std::vector<WindowDescription> WindowList::descriptions(std::uint32_t options, WindowId relativeTo)
{
    auto x = XConnection::shared();
    if (!x)
        return {};
    Stacking stacking;
    return filtered(describe(*x, listedWindows(x, options, relativeTo, stacking)), options, relativeTo);
}

std::vector<WindowId> WindowList::windowsAt(graphics::Point point, std::uint32_t options)
{
    auto x = XConnection::shared();
    if (!x)
        return {};
    auto* c = x->raw();
    Stacking stacking;
    auto ids = listedWindows(x, options, 0, stacking);
    // Geometry and frame extents only, and the position where the window does not
    // lie on the root (the geometry gives that of a child of the root): a window
    // that is gone or input-only still passes here, and its description leaves it out.
    struct Cookies {
        xcb_get_geometry_cookie_t geometry;
        std::optional<xcb_translate_coordinates_cookie_t> position;
        xcb_get_property_cookie_t extents;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    for (auto id : ids) {
        Cookies k {xcb_get_geometry(c, id), std::nullopt, property(c, id, atoms(*x).netFrameExtents, XCB_ATOM_CARDINAL, 4)};
        if (!stacking.onRoot(id))
            k.position = xcb_translate_coordinates(c, id, x->root(), 0, 0);
        cookies.push_back(k);
    }
    std::vector<WindowId> found;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const auto& k = cookies[index];
        ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        ReplyPtr<xcb_translate_coordinates_reply_t> position(
            k.position ? xcb_translate_coordinates_reply(c, *k.position, nullptr) : nullptr);
        auto extents = propertyCardinals(c, k.extents);
        if (!geometry || (k.position && !position))
            continue;
        // Inside the border, in root space, as translating (0, 0) gives it.
        int originX = position ? position->dst_x : geometry->x + geometry->border_width;
        int originY = position ? position->dst_y : geometry->y + geometry->border_width;
        auto bounds = outerBounds(*geometry, originX, originY, extents);
        if (point.x >= bounds.minX() && point.x < bounds.maxX() && point.y >= bounds.minY() && point.y < bounds.maxY())
            found.push_back(ids[index]);
    }
    return found;
}

std::vector<WindowDescription> WindowList::descriptionsOf(const std::vector<WindowId>& ids)
{
    auto x = XConnection::shared();
    if (!x)
        return {};
    return describe(*x, ids);
}

std::vector<WindowDescription> WindowList::descriptionsOf(const std::vector<WindowId>& ids, std::uint32_t options)
{
    auto x = XConnection::shared();
    if (!x)
        return {};
    return filtered(describe(*x, ids), options, 0);
}

std::optional<graphics::Rect> WindowList::boundsOf(WindowId id)
{
    auto x = XConnection::shared();
    if (!x)
        return std::nullopt;
    return boundsReply(*x, askBounds(*x, id));
}

std::optional<double> WindowList::alphaAt(WindowId id, double rootX, double rootY)
{
    auto x = XConnection::shared();
    if (!x)
        return std::nullopt;
    auto* c = x->raw();
    auto geometryCookie = xcb_get_geometry(c, id);
    auto positionCookie = xcb_translate_coordinates(c, id, x->root(), 0, 0);
    auto shapeCookie = xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING);
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    ReplyPtr<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(c, shapeCookie, nullptr));
    if (!geometry || !position)
        return std::nullopt;
    // Relative to the window's origin (inside its border).
    auto px = static_cast<std::int32_t>(std::floor(rootX)) - position->dst_x;
    auto py = static_cast<std::int32_t>(std::floor(rootY)) - position->dst_y;
    // A point on the frame the window manager drew round the window is opaque.
    if (px < 0 || py < 0 || px >= geometry->width || py >= geometry->height)
        return 1.0;
    if (shape) {
        auto* rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
        int count = xcb_shape_get_rectangles_rectangles_length(shape.get());
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i) {
            const auto& r = rectangles[i];
            inside = px >= r.x && py >= r.y && px < r.x + r.width && py < r.y + r.height;
        }
        if (!inside)
            return 0.0;
    }
    if (geometry->depth != 32)
        return 1.0;
    // The window's own pixels, whatever lies in front: its Composite pixmap (32-bit
    // windows are redirected by the server), else the window itself.
    std::uint32_t pixmap = xcb_generate_id(c);
    auto nameCookie = xcb_composite_name_window_pixmap_checked(c, id, pixmap);
    ReplyPtr<xcb_generic_error_t> nameError(xcb_request_check(c, nameCookie));
    std::uint32_t drawable = nameError ? id : pixmap;
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(px), std::int16_t(py), 1, 1, ~0u), nullptr));
    if (!nameError)
        xcb_free_pixmap(c, pixmap);
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return nameError ? std::nullopt : std::optional<double>(1.0);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
    return double(pixel >> 24) / 255.0;
}

}
