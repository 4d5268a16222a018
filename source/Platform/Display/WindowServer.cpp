#include "Platform/Display/WindowServer.hpp"

#include "Platform/Display/OwnWindows.hpp"
#include "Platform/Display/XConnection.hpp"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace platform::display {

namespace {

// Our windows are Qt's, so requests that order them or take input for them go
// through Qt's own connection: they then reach the server in order with Qt's map
// and configure requests, and a grab made there lets events over our windows
// reach Qt as usual (owner events). Without Qt on X the shared query connection
// serves.
xcb_connection_t* windowConnection(xcb_window_t* root)
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>()) {
            if (auto* connection = x11->connection()) {
                *root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
                return connection;
            }
        }
    }
    auto shared = XConnection::shared();
    if (!shared)
        return nullptr;
    *root = shared->root();
    return shared->raw();
}

// X11 has neither background event masks nor spaces: the grabs stand in for
// event capture, and a space is the bookkeeping of which of our windows are
// stacked together above every other window, in the order of their levels.
class X11WindowServer final : public WindowServer {
public:
    ~X11WindowServer() override
    {
        std::lock_guard guard(m_mutex);
        // Never leave the user's keyboard taken by a selector that is gone.
        if (m_keyboardGrabbed || m_pointerGrabbed)
            ungrab();
    }

    std::uint32_t mainConnection() override { return 1; }

    ErrorCode setBackgroundEventMask(std::uint32_t, std::uint64_t mask) override
    {
        std::lock_guard guard(m_mutex);
        m_backgroundMask = mask;
        return 0;
    }

    ErrorCode setEventCapture(std::uint32_t, std::uint32_t, std::uint64_t mask, std::int64_t) override
    {
        std::lock_guard guard(m_mutex);
        m_captureWanted = mask != 0;
        if (!m_captureWanted) {
            ungrab();
            return 0;
        }
        return grab();
    }

    ErrorCode setConnectionProperty(std::uint32_t, std::uint32_t, const std::string&, bool) override
    {
        // The pointer grab already shows our windows' cursors over other programs.
        return 0;
    }

    SpaceId spaceCreate(std::uint32_t, std::int64_t) override
    {
        std::lock_guard guard(m_mutex);
        SpaceId id = m_nextSpace++;
        m_spaces[id] = {};
        return id;
    }

    void spaceSetAbsoluteLevel(std::uint32_t, SpaceId space, std::int64_t level) override
    {
        std::lock_guard guard(m_mutex);
        if (auto it = m_spaces.find(space); it != m_spaces.end())
            it->second.level = level;
    }

    void showSpaces(std::uint32_t, const std::vector<SpaceId>& spaces) override { setShown(spaces, true); }
    void hideSpaces(std::uint32_t, const std::vector<SpaceId>& spaces) override { setShown(spaces, false); }

    void addWindowsToSpaces(std::uint32_t, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) override
    {
        std::lock_guard guard(m_mutex);
        for (auto space : spaces) {
            if (auto it = m_spaces.find(space); it != m_spaces.end())
                it->second.windows.insert(windows.begin(), windows.end());
        }
        restack();
    }

    void removeWindowsFromSpaces(std::uint32_t, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) override
    {
        std::lock_guard guard(m_mutex);
        for (auto space : spaces) {
            if (auto it = m_spaces.find(space); it != m_spaces.end()) {
                for (auto window : windows)
                    it->second.windows.erase(window);
            }
        }
    }

    void spaceDestroy(std::uint32_t, SpaceId space) override
    {
        std::lock_guard guard(m_mutex);
        m_spaces.erase(space);
    }

    void setWindowLevel(WindowId window, std::int64_t level) override
    {
        std::lock_guard guard(m_mutex);
        m_levels[window] = level;
        restack();
    }

    void restoreCursor() override
    {
        std::lock_guard guard(m_mutex);
        xcb_window_t root = 0;
        auto* connection = windowConnection(&root);
        if (!connection)
            return;
        // A pointer grab made for event capture stays; otherwise the pointer is let go
        // so the cursor of whatever lies under it shows again.
        if (!m_captureWanted && m_pointerGrabbed) {
            xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
            m_pointerGrabbed = false;
        }
        const std::uint32_t none = XCB_CURSOR_NONE;
        for (auto id : OwnWindows::all())
            xcb_discard_reply(connection, xcb_change_window_attributes_checked(connection, id, XCB_CW_CURSOR, &none).sequence);
        xcb_flush(connection);
    }

private:
    struct Space {
        std::int64_t level = 0;
        bool isShown = false;
        std::set<WindowId> windows;
    };

    void setShown(const std::vector<SpaceId>& spaces, bool shown)
    {
        std::lock_guard guard(m_mutex);
        for (auto space : spaces) {
            if (auto it = m_spaces.find(space); it != m_spaces.end())
                it->second.isShown = shown;
        }
        if (shown)
            restack();
    }

    // Raises the windows of the shown spaces one after the other from the lowest
    // level up, so that each ends above the one before and the highest is on top.
    void restack()
    {
        std::vector<std::pair<std::int64_t, WindowId>> order;
        for (const auto& [id, space] : m_spaces) {
            if (!space.isShown)
                continue;
            for (auto window : space.windows) {
                auto level = m_levels.find(window);
                order.emplace_back(level == m_levels.end() ? 0 : level->second, window);
            }
        }
        if (order.empty())
            return;
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        xcb_window_t root = 0;
        auto* connection = windowConnection(&root);
        if (!connection)
            return;
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        std::set<WindowId> raised;
        for (const auto& entry : order) {
            // A window that went away in between only costs an ignored error.
            xcb_discard_reply(connection,
                xcb_configure_window_checked(connection, entry.second, XCB_CONFIG_WINDOW_STACK_MODE, &above).sequence);
            raised.insert(entry.second);
        }
        // Our windows transient for a raised one (a popover of the toolset) stay
        // above it. Qt's windows are the main thread's to read.
        auto* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread()) {
            for (auto* window : QGuiApplication::topLevelWindows()) {
                auto* parent = window->transientParent();
                if (window->isVisible() && parent && window->handle() && parent->handle()
                    && raised.contains(static_cast<WindowId>(parent->winId())))
                    xcb_discard_reply(connection,
                        xcb_configure_window_checked(connection, static_cast<xcb_window_t>(window->winId()),
                            XCB_CONFIG_WINDOW_STACK_MODE, &above)
                            .sequence);
            }
        }
        xcb_flush(connection);
    }

    ErrorCode grab()
    {
        xcb_window_t root = 0;
        auto* connection = windowConnection(&root);
        if (!connection)
            return 1;
        if (!m_keyboardGrabbed) {
            auto* reply = xcb_grab_keyboard_reply(connection,
                xcb_grab_keyboard(connection, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
            m_keyboardGrabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            std::free(reply);
        }
        if (!m_pointerGrabbed) {
            const std::uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
            auto* reply = xcb_grab_pointer_reply(connection,
                xcb_grab_pointer(connection, 1, root, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                    XCB_NONE, XCB_CURRENT_TIME),
                nullptr);
            m_pointerGrabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            std::free(reply);
        }
        return m_keyboardGrabbed && m_pointerGrabbed ? 0 : 1;
    }

    void ungrab()
    {
        xcb_window_t root = 0;
        auto* connection = windowConnection(&root);
        if (!connection)
            return;
        if (m_keyboardGrabbed)
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        if (m_pointerGrabbed)
            xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        m_keyboardGrabbed = m_pointerGrabbed = false;
        // Waits for the server, so another client's grab right after ours ends succeeds.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    std::mutex m_mutex;
    std::uint64_t m_backgroundMask = 0;
    bool m_captureWanted = false;
    bool m_keyboardGrabbed = false;
    bool m_pointerGrabbed = false;
    SpaceId m_nextSpace = 1;
    std::map<SpaceId, Space> m_spaces;
    std::map<WindowId, std::int64_t> m_levels;
};

struct Current {
    std::mutex mutex;
    std::shared_ptr<WindowServer> installed;
    std::shared_ptr<WindowServer> x11;
};

Current& current()
{
    static auto* instance = new Current;
    return *instance;
}

template <class Numbers>
std::string list(const Numbers& numbers)
{
    std::ostringstream out;
    out << '[';
    bool first = true;
    for (auto n : numbers) {
        out << (first ? "" : ", ") << n;
        first = false;
    }
    out << ']';
    return out.str();
}

}

std::shared_ptr<WindowServer> WindowServer::current()
{
    auto& c = platform::display::current();
    std::lock_guard guard(c.mutex);
    if (c.installed)
        return c.installed;
    if (!c.x11) {
        auto server = std::make_shared<X11WindowServer>();
        c.x11 = server;
        // A selector still shown when the application quits must not keep the grabs
        // until the process is gone.
        if (auto* application = QCoreApplication::instance()) {
            std::weak_ptr<X11WindowServer> weak = server;
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [weak] {
                if (auto strong = weak.lock())
                    strong->setEventCapture(0, 0, 0, 1);
            });
        }
    }
    return c.x11;
}

void WindowServer::setCurrent(std::shared_ptr<WindowServer> server)
{
    auto& c = platform::display::current();
    std::shared_ptr<WindowServer> previous;
    {
        std::lock_guard guard(c.mutex);
        previous = std::move(c.installed);
        c.installed = std::move(server);
    }
}

std::vector<std::string> RecordingWindowServer::calls() const
{
    std::lock_guard guard(m_mutex);
    return m_calls;
}

void RecordingWindowServer::clear()
{
    std::lock_guard guard(m_mutex);
    m_calls.clear();
}

void RecordingWindowServer::setFailure(const std::string& operation, ErrorCode code)
{
    std::lock_guard guard(m_mutex);
    m_failures[operation] = code;
}

void RecordingWindowServer::record(std::string line)
{
    std::lock_guard guard(m_mutex);
    m_calls.push_back(std::move(line));
}

WindowServer::ErrorCode RecordingWindowServer::failure(const std::string& operation) const
{
    std::lock_guard guard(m_mutex);
    auto it = m_failures.find(operation);
    return it == m_failures.end() ? 0 : it->second;
}

std::uint32_t RecordingWindowServer::mainConnection()
{
    record("mainConnection");
    return 7;
}

WindowServer::ErrorCode RecordingWindowServer::setBackgroundEventMask(std::uint32_t connection, std::uint64_t mask)
{
    std::ostringstream line;
    line << "setBackgroundEventMask(" << connection << ", 0x" << std::hex << std::uppercase << mask << ")";
    record(line.str());
    return failure("setBackgroundEventMask");
}

WindowServer::ErrorCode RecordingWindowServer::setEventCapture(std::uint32_t connection, std::uint32_t options, std::uint64_t mask, std::int64_t mode)
{
    std::ostringstream line;
    line << "setEventCapture(" << connection << ", " << options << ", 0x" << std::hex << std::uppercase << mask << std::dec
         << ", " << mode << ")";
    record(line.str());
    return failure("setEventCapture");
}

WindowServer::ErrorCode RecordingWindowServer::setConnectionProperty(std::uint32_t connection, std::uint32_t target, const std::string& key, bool value)
{
    record("setConnectionProperty(" + std::to_string(connection) + ", " + std::to_string(target) + ", " + key + ", "
        + (value ? "true" : "false") + ")");
    return failure("setConnectionProperty");
}

WindowServer::SpaceId RecordingWindowServer::spaceCreate(std::uint32_t connection, std::int64_t options)
{
    SpaceId id = 0;
    {
        std::lock_guard guard(m_mutex);
        id = m_nextSpace++;
    }
    record("spaceCreate(" + std::to_string(connection) + ", " + std::to_string(options) + ") -> " + std::to_string(id));
    return id;
}

void RecordingWindowServer::spaceSetAbsoluteLevel(std::uint32_t connection, SpaceId space, std::int64_t level)
{
    record("spaceSetAbsoluteLevel(" + std::to_string(connection) + ", " + std::to_string(space) + ", " + std::to_string(level) + ")");
}

void RecordingWindowServer::showSpaces(std::uint32_t connection, const std::vector<SpaceId>& spaces)
{
    record("showSpaces(" + std::to_string(connection) + ", " + list(spaces) + ")");
}

void RecordingWindowServer::hideSpaces(std::uint32_t connection, const std::vector<SpaceId>& spaces)
{
    record("hideSpaces(" + std::to_string(connection) + ", " + list(spaces) + ")");
}

void RecordingWindowServer::addWindowsToSpaces(std::uint32_t connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces)
{
    record("addWindowsToSpaces(" + std::to_string(connection) + ", " + list(windows) + ", " + list(spaces) + ")");
}

void RecordingWindowServer::removeWindowsFromSpaces(std::uint32_t connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces)
{
    record("removeWindowsFromSpaces(" + std::to_string(connection) + ", " + list(windows) + ", " + list(spaces) + ")");
}

void RecordingWindowServer::spaceDestroy(std::uint32_t connection, SpaceId space)
{
    record("spaceDestroy(" + std::to_string(connection) + ", " + std::to_string(space) + ")");
}

void RecordingWindowServer::setWindowLevel(WindowId window, std::int64_t level)
{
    record("setWindowLevel(" + std::to_string(window) + ", " + std::to_string(level) + ")");
}

void RecordingWindowServer::restoreCursor() { record("restoreCursor"); }

}
