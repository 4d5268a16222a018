#include "Platform/Display/Screen.hpp"
#include "Platform/Display/XConnection.hpp"
#include "Platform/Display/XReply.hpp"
#include "Platform/Foundation/MainQueue.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform::display {

namespace {

std::optional<double> refreshRateOfOutput(xcb_connection_t* connection, xcb_randr_output_t output,
    const xcb_randr_get_screen_resources_current_reply_t* resources)
{
    ReplyPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(connection,
        xcb_randr_get_output_info(connection, output, resources->config_timestamp), nullptr));
    if (!info || info->crtc == XCB_NONE)
        return std::nullopt;
    ReplyPtr<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(connection,
        xcb_randr_get_crtc_info(connection, info->crtc, resources->config_timestamp), nullptr));
    if (!crtc || crtc->mode == XCB_NONE)
        return std::nullopt;
    auto* modes = xcb_randr_get_screen_resources_current_modes(resources);
    int count = xcb_randr_get_screen_resources_current_modes_length(resources);
    for (int index = 0; index < count; ++index) {
        const auto& mode = modes[index];
        if (mode.id != crtc->mode)
            continue;
        double total = double(mode.htotal) * double(mode.vtotal);
        return total > 0 && mode.dot_clock > 0 ? double(mode.dot_clock) / total : 0.0;
    }
    return std::nullopt;
}

std::vector<ScreenGeometry> readMonitors(XConnection& x)
{
    auto* connection = x.raw();
    std::vector<ScreenGeometry> result;
    ReplyPtr<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, x.root(), 1), nullptr));
    if (!monitors) {
        // Without RandR the root itself is the one screen.
        ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, x.root()), nullptr));
        if (geometry) {
            ScreenGeometry screen;
            screen.name = "root";
            screen.id = screenIdForName(screen.name);
            screen.rootFrame = graphics::Rect::make(0, 0, geometry->width, geometry->height);
            screen.isPrimary = true;
            result.push_back(screen);
        }
        return result;
    }
    ReplyPtr<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, x.root()), nullptr));
    bool anyPrimary = false;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it))
        names.push_back(xcb_get_atom_name(connection, it.data->name));
    std::size_t index = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it), ++index) {
        const auto* monitor = it.data;
        ScreenGeometry screen;
        ReplyPtr<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(connection, names[index], nullptr));
        screen.name = name ? std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                           : std::to_string(index);
        screen.id = screenIdForName(screen.name);
        screen.rootFrame = graphics::Rect::make(monitor->x, monitor->y, monitor->width, monitor->height);
        screen.isPrimary = monitor->primary;
        anyPrimary = anyPrimary || monitor->primary;
        if (resources && xcb_randr_monitor_info_outputs_length(monitor) > 0)
            screen.refreshRate = refreshRateOfOutput(connection, xcb_randr_monitor_info_outputs(monitor)[0],
                resources.get());
        result.push_back(std::move(screen));
    }
    // With no primary output the server treats the first monitor as the main one.
    if (!anyPrimary && !result.empty())
        result.front().isPrimary = true;
    return result;
}

// Reads RandR notifications on the main thread from a connection of its own.
class RandrEvents {
public:
    explicit RandrEvents(std::function<void()> changed) : m_changed(std::move(changed)) { }

    ~RandrEvents()
    {
        delete m_notifier;
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool connect()
    {
        int screenNumber = 0;
        m_connection = XConnection::open(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return false;
        auto* extension = xcb_get_extension_data(m_connection, &xcb_randr_id);
        if (!extension || !extension->present)
            return false;
        m_eventBase = extension->first_event;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        std::free(xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
        xcb_randr_select_input(m_connection, screens.data->root,
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        xcb_flush(m_connection);
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { read(); });
        return true;
    }

private:
    void read()
    {
        bool changed = false;
        while (auto* event = xcb_poll_for_event(m_connection)) {
            auto type = event->response_type & 0x7f;
            if (type == m_eventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_eventBase + XCB_RANDR_NOTIFY)
                changed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            m_notifier->setEnabled(false);
        if (changed)
            m_changed();
    }

    std::function<void()> m_changed;
    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::uint8_t m_eventBase = 0;
};

class X11ScreenSource final : public ScreenSource {
public:
    static std::shared_ptr<X11ScreenSource> make()
    {
        std::shared_ptr<X11ScreenSource> source(new X11ScreenSource);
        source->refresh();
        if (QCoreApplication::instance()) {
            std::weak_ptr<X11ScreenSource> weak = source;
            foundation::MainQueue::async([weak] {
                if (auto strong = weak.lock())
                    strong->listen();
            });
        }
        return source;
    }

    ~X11ScreenSource() override
    {
        // The event reader lives on the main thread.
        if (m_events) {
            if (foundation::MainQueue::isMainThread() || !QCoreApplication::instance())
                m_events.reset();
            else
                foundation::MainQueue::async([events = std::shared_ptr<RandrEvents>(std::move(m_events))] { });
        }
    }

    std::optional<graphics::Point> pointerRootLocation() const override
    {
        auto x = XConnection::shared();
        if (!x)
            return std::nullopt;
        ReplyPtr<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(x->raw(), xcb_query_pointer(x->raw(), x->root()), nullptr));
        if (!reply)
            return std::nullopt;
        return graphics::Point { double(reply->root_x), double(reply->root_y) };
    }

    void refresh()
    {
        if (auto x = XConnection::shared())
            publish(readMonitors(*x));
    }

private:
    X11ScreenSource() = default;

    void listen()
    {
        std::weak_ptr<X11ScreenSource> weak = std::static_pointer_cast<X11ScreenSource>(shared_from_this());
        auto events = std::make_unique<RandrEvents>([weak] {
            if (auto strong = weak.lock()) {
                strong->refresh();
                postChange();
            }
        });
        if (events->connect())
            m_events = std::move(events);
        // Changes between the first reading and the selection are caught here.
        refresh();
    }

    std::unique_ptr<RandrEvents> m_events;
};

}

std::shared_ptr<ScreenSource> makeX11ScreenSource()
{
    return X11ScreenSource::make();
}

}
