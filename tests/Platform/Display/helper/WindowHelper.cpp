// A separate X client with a pid of its own that maps windows for the display
// tests. Commands arrive one per line on stdin; each is answered with one line on
// stdout once the server has handled it:
//   window NAME X Y W H DEPTH RRGGBBAA [normal|dock|desktop|override, or dock-/desktop-override] → the id
//   fill ID X Y W H RRGGBBAA     paint a rectangle of the window (kept across exposes)
//   quadrants ID                 red, green, blue and white quarters (top-left first)
//   move ID X Y | destroy ID | raise ID                                → ok
//   cursor ID                    a 32×32 ARGB cursor, hot spot (4, 4): opaque red with
//                                a blue 8×8 top-left corner
// NAME may hold \xNN escapes (bytes that are not UTF-8 are allowed on purpose).
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Fill {
    std::int16_t x, y;
    std::uint16_t w, h;
    std::uint32_t argb;
};

struct Window {
    std::uint8_t depth;
    xcb_gcontext_t gc;
    std::vector<Fill> fills;
};

xcb_connection_t* connection;
xcb_screen_t* screen;
std::map<xcb_window_t, Window> windows;
// Every window this helper made, destroyed or not: the window manager may still list one.
std::vector<xcb_window_t> made;

xcb_atom_t atom(const char* name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

void sync()
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x') {
            out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The pixel value of a colour for a window of that depth (premultiplied for 32 bits).
std::uint32_t pixel(std::uint32_t rgba, std::uint8_t depth)
{
    std::uint32_t r = rgba >> 24, g = (rgba >> 16) & 0xff, b = (rgba >> 8) & 0xff, a = rgba & 0xff;
    if (depth != 32)
        return (r << 16) | (g << 8) | b;
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void paint(xcb_window_t id)
{
    auto& w = windows[id];
    for (const auto& f : w.fills) {
        std::uint32_t value = pixel(f.argb, w.depth);
        xcb_change_gc(connection, w.gc, XCB_GC_FOREGROUND, &value);
        xcb_rectangle_t r {f.x, f.y, f.w, f.h};
        xcb_poly_fill_rectangle(connection, id, w.gc, 1, &r);
    }
}

xcb_visualtype_t* argbVisual()
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return v.data;
    }
    return nullptr;
}

void setProperty(xcb_window_t id, const char* name, xcb_atom_t type, int format, const void* data, std::uint32_t count)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(name), type, format, count, data);
}

std::string createWindow(std::istringstream& in)
{
    std::string name, colour, kind = "normal";
    int x, y, w, h, depth;
    in >> name >> x >> y >> w >> h >> depth >> colour >> kind;
    name = unescape(name);
    std::uint32_t rgba = std::stoul(colour, nullptr, 16);
    xcb_window_t id = xcb_generate_id(connection);
    std::uint32_t visual = screen->root_visual;
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    bool unmanaged = kind.find("override") != std::string::npos;
    std::vector<std::uint32_t> values {pixel(rgba, depth), 0, unmanaged ? 1u : 0u, XCB_EVENT_MASK_EXPOSURE};
    if (depth == 32) {
        auto* argb = argbVisual();
        visual = argb->visual_id;
        xcb_colormap_t colormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        mask |= XCB_CW_COLORMAP;
        values.push_back(colormap);
    } else {
        depth = XCB_COPY_FROM_PARENT;
    }
    xcb_create_window(connection, depth, id, screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask,
        values.data());
    setProperty(id, "WM_NAME", XCB_ATOM_STRING, 8, name.data(), name.size());
    setProperty(id, "_NET_WM_NAME", atom("UTF8_STRING"), 8, name.data(), name.size());
    std::uint32_t pid = getpid();
    setProperty(id, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
    const char wmClass[] = "helper\0Helper";
    setProperty(id, "WM_CLASS", XCB_ATOM_STRING, 8, wmClass, sizeof wmClass);
    if (kind.starts_with("dock") || kind.starts_with("desktop")) {
        xcb_atom_t type = atom(kind.starts_with("dock") ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_DESKTOP");
        setProperty(id, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, &type, 1);
    }
    // Ask the window manager to keep the given position and size.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2; // USPosition | USSize
    hints[1] = x;
    hints[2] = y;
    hints[3] = w;
    hints[4] = h;
    setProperty(id, "WM_NORMAL_HINTS", atom("WM_SIZE_HINTS"), 32, hints, 18);
    xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, id, 0, nullptr);
    windows[id] = {std::uint8_t(depth == 32 ? 32 : screen->root_depth), gc, {{0, 0, std::uint16_t(w), std::uint16_t(h), rgba}}};
    made.push_back(id);
    xcb_map_window(connection, id);
    sync();
    paint(id);
    return std::to_string(id);
}

void handleX()
{
    while (auto* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_EXPOSE) {
            auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
            if (windows.count(expose->window))
                paint(expose->window);
        }
        std::free(event);
    }
    xcb_flush(connection);
}

void setCursor(xcb_window_t id)
{
    auto* formats = xcb_render_query_pict_formats_reply(connection, xcb_render_query_pict_formats(connection), nullptr);
    xcb_render_pictformat_t format = 0;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem; xcb_render_pictforminfo_next(&it)) {
        const auto& f = *it.data;
        if (f.depth == 32 && f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.direct.alpha_mask == 0xff
            && f.direct.red_shift == 16 && f.direct.alpha_shift == 24)
            format = f.id;
    }
    std::free(formats);
    xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 32, pixmap, screen->root, 32, 32);
    xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    std::uint32_t red = 0xffff0000, blue = 0xff0000ff;
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &red);
    xcb_rectangle_t all {0, 0, 32, 32};
    xcb_poly_fill_rectangle(connection, pixmap, gc, 1, &all);
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &blue);
    xcb_rectangle_t corner {0, 0, 8, 8};
    xcb_poly_fill_rectangle(connection, pixmap, gc, 1, &corner);
    xcb_render_picture_t picture = xcb_generate_id(connection);
    xcb_render_create_picture(connection, picture, pixmap, format, 0, nullptr);
    xcb_cursor_t cursor = xcb_generate_id(connection);
    xcb_render_create_cursor(connection, cursor, picture, 4, 4);
    xcb_change_window_attributes(connection, id, XCB_CW_CURSOR, &cursor);
}

std::string run(const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "window")
        return createWindow(in);
    xcb_window_t id = 0;
    in >> id;
    if (command == "fill") {
        int x, y, w, h;
        std::string colour;
        in >> x >> y >> w >> h >> colour;
        windows[id].fills.push_back({std::int16_t(x), std::int16_t(y), std::uint16_t(w), std::uint16_t(h),
            std::uint32_t(std::stoul(colour, nullptr, 16))});
        paint(id);
    } else if (command == "quadrants") {
        auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
        std::uint16_t w = geometry->width / 2, h = geometry->height / 2;
        std::free(geometry);
        auto& fills = windows[id].fills;
        fills.push_back({0, 0, w, h, 0xff0000ff});
        fills.push_back({std::int16_t(w), 0, w, h, 0x00ff00ff});
        fills.push_back({0, std::int16_t(h), w, h, 0x0000ffff});
        fills.push_back({std::int16_t(w), std::int16_t(h), w, h, 0xffffffff});
        paint(id);
    } else if (command == "cursor") {
        setCursor(id);
    } else if (command == "move") {
        std::int32_t position[2];
        in >> position[0] >> position[1];
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    } else if (command == "raise") {
        std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    } else if (command == "unmap") {
        // A program closing its window: a withdraw, with the synthetic unmap a
        // window manager waits for.
        xcb_unmap_window(connection, id);
        xcb_unmap_notify_event_t notify {};
        notify.response_type = XCB_UNMAP_NOTIFY;
        notify.event = screen->root;
        notify.window = id;
        xcb_send_event(connection, 0, screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notify));
    } else if (command == "iconify") {
        // The window manager is asked to minimize it.
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atom("WM_CHANGE_STATE");
        message.data.data32[0] = 3;
        xcb_send_event(connection, 0, screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    } else if (command == "destroy") {
        xcb_destroy_window(connection, id);
        windows.erase(id);
    } else {
        return "unknown";
    }
    sync();
    return "ok";
}

bool managerStillLists()
{
    static const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
    auto* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, screen->root, clientList, XCB_ATOM_WINDOW, 0, 65536), nullptr);
    if (!reply)
        return false;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    bool listed = false;
    for (int i = 0; i < count && !listed; ++i)
        listed = std::find(made.begin(), made.end(), ids[i]) != made.end();
    std::free(reply);
    return listed;
}

// Waits until the window manager, if one runs, has handled everything this helper did so
// far: it handles its events in order, so its answer to a request for the frame extents
// of a window of ours comes after it has dealt with every earlier map and destroy. A
// map request it had not yet reached when its window was destroyed would otherwise be
// met later, after the server had handed the id to a window of the next helper.
void waitForManager()
{
    static const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    auto* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool managed = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    if (!managed)
        return;
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const xcb_window_t probe = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t request {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // A bound of a minute against a manager that never answers, not a verdict.
    const int fd = xcb_get_file_descriptor(connection);
    bool answered = false;
    for (int waited = 0; !answered && waited < 600 && !xcb_connection_has_error(connection); ++waited) {
        pollfd descriptor {fd, POLLIN, 0};
        poll(&descriptor, 1, 100);
        while (auto* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                answered = answered || (notify->window == probe && notify->atom == extents);
            }
            std::free(event);
        }
    }
    xcb_destroy_window(connection, probe);
    sync();
}

// Destroys what is left and waits until the window manager has let go of every window of
// this helper. The server hands this client's ids to the next client; a manager still
// holding one would take the next test's new window for the old one and never frame it.
void leave()
{
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    for (const auto& [id, window] : windows)
        xcb_destroy_window(connection, id);
    windows.clear();
    sync();
    waitForManager();
    const int fd = xcb_get_file_descriptor(connection);
    for (int waited = 0; managerStillLists() && waited < 100; ++waited) {
        pollfd descriptor {fd, POLLIN, 0};
        if (poll(&descriptor, 1, 100) > 0)
            while (auto* event = xcb_poll_for_event(connection))
                std::free(event);
        if (xcb_connection_has_error(connection))
            return;
    }
}

}

int main()
{
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(connection), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            handleX();
        if (fds[0].revents) {
            char buffer[512];
            auto count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                leave();
                return 0;
            }
            pending.append(buffer, count);
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                auto reply = run(pending.substr(0, end));
                pending.erase(0, end + 1);
                handleX();
                std::printf("%s\n", reply.c_str());
                std::fflush(stdout);
            }
        }
        if (xcb_connection_has_error(connection))
            return 1;
    }
}
