#include "Platform/Display/WindowWatch.hpp"
#include "Platform/Display/XConnection.hpp"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform::display {

struct WindowWatch::Core {
    WindowId id = 0;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int stopFd = -1;
    std::atomic<bool> changed {true};
    std::atomic<bool> failed {false};
    std::thread thread;

    ~Core()
    {
        if (connection)
            xcb_disconnect(connection);
        if (stopFd >= 0)
            close(stopFd);
    }

    void select(xcb_window_t window, std::uint32_t mask) const
    {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    }

    // The window and every ancestor below the root: a manager moves its frame, not
    // the window inside it. Called again after a reparent; a mask left on an old
    // parent only raises a change too many.
    void selectAncestry() const
    {
        select(id, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
        xcb_window_t window = id;
        for (int depth = 0; depth < 16; ++depth) {
            auto reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            if (!reply)
                break;
            const xcb_window_t parent = reply->parent;
            std::free(reply);
            if (parent == XCB_NONE || parent == root)
                break;
            select(parent, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            window = parent;
        }
        select(root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        xcb_flush(connection);
    }

    void run()
    {
        pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            while (auto* event = xcb_poll_for_event(connection)) {
                const auto type = event->response_type & 0x7f;
                std::free(event);
                changed.store(true, std::memory_order_release);
                if (type == XCB_REPARENT_NOTIFY)
                    selectAncestry();
            }
            if (xcb_connection_has_error(connection)) {
                failed.store(true, std::memory_order_release);
                return;
            }
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                failed.store(true, std::memory_order_release);
                return;
            }
            if (fds[1].revents)
                return;
        }
    }
};

std::shared_ptr<WindowWatch> WindowWatch::make(WindowId id)
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    auto core = std::make_shared<Core>();
    core->id = id;
    int screenNumber = 0;
    core->connection = XConnection::open(nullptr, &screenNumber);
    if (xcb_connection_has_error(core->connection))
        return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(core->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    core->root = screens.data->root;
    core->stopFd = eventfd(0, EFD_CLOEXEC);
    if (core->stopFd < 0)
        return nullptr;
    // Selected before the caller's first look, so nothing after it goes unnoticed.
    core->selectAncestry();
    // The thread shares the core, so it may end after the watch is gone.
    core->thread = std::thread([core] { core->run(); });
    return std::shared_ptr<WindowWatch>(new WindowWatch(std::move(core)));
}

WindowWatch::WindowWatch(std::shared_ptr<Core> core)
    : m_core(std::move(core))
{
}

WindowWatch::~WindowWatch()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(m_core->stopFd, &one, sizeof one);
    m_core->thread.join();
}

WindowId WindowWatch::window() const
{
    return m_core->id;
}

bool WindowWatch::takeChange()
{
    if (m_core->failed.load(std::memory_order_acquire))
        return true;
    return m_core->changed.exchange(false, std::memory_order_acq_rel);
}

}
