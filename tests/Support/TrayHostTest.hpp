#pragma once

// Header-only, like WindowManagerTest.hpp: only binaries that link Qt Widgets and xcb
// include it.

#include "EventLoop.hpp" // same folder, as the library itself does not see tests/ as a root
#include "WindowManagerTest.hpp"

#include <QProcess>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <signal.h>
#include <sys/types.h>

namespace support {

// The X server's tray: the owner of the `_NET_SYSTEM_TRAY_S0` selection, read on a
// connection of its own.
class TraySelection {
public:
    TraySelection()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (reply)
            m_atom = reply->atom;
        std::free(reply);
    }
    ~TraySelection() { xcb_disconnect(m_connection); }
    TraySelection(const TraySelection&) = delete;
    TraySelection& operator=(const TraySelection&) = delete;

    xcb_window_t owner() const
    {
        auto* reply = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_atom), nullptr);
        xcb_window_t owner = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }

    // Whether the window manager lists a window of process `pid` among those it
    // manages, that is has framed and placed it.
    bool managesWindowOf(pid_t pid) const
    {
        auto* setup = xcb_get_setup(m_connection);
        xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        bool found = false;
        for (auto window : cardinals(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            auto owners = cardinals(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            found = found || (!owners.empty() && owners.front() == static_cast<std::uint32_t>(pid));
        }
        return found;
    }

private:
    xcb_atom_t atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return result;
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        auto* reply = xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_atom = XCB_NONE;
};

// A WindowManagerTest with a real XEmbed system tray: trayer, a panel at the top right
// of the screen, started before each test (unless the test asks for none) and ended
// by its pid afterwards. The session bus address points nowhere, whatever the machine's
// bus holds, so Qt's tray icons take XEmbed.
class TrayHostTest : public WindowManagerTest {
protected:
    void SetUp() override
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavro-test-session-bus", 1);
        WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        m_selection = std::make_unique<TraySelection>();
        if (trayAtStart()) {
            ASSERT_TRUE(startTray()) << "trayer did not take the system tray selection";
        }
    }

    void TearDown() override
    {
        stopTray();
        m_selection.reset();
        WindowManagerTest::TearDown();
    }

    // Whether the tray runs when the test begins.
    virtual bool trayAtStart() const { return true; }

    // Starts trayer and waits until it owns the tray selection and the window manager
    // has taken its panel in: an icon can dock before that, and the manager then frames
    // the panel and places it again, which moves the icon.
    bool startTray()
    {
        stopTray();
        m_tray = std::make_unique<QProcess>();
        m_tray->setProgram("trayer");
        m_tray->setArguments({ "--edge", "top", "--align", "right", "--widthtype", "request", "--heighttype", "pixel",
                               "--height", "24", "--SetDockType", "true", "--transparent", "false" });
        m_tray->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tray->start();
        if (!m_tray->waitForStarted(60000))
            return false;
        const auto pid = static_cast<pid_t>(m_tray->processId());
        return EventLoop::pumpUntil(
            [this, pid] { return trayOwner() != XCB_NONE && QSystemTrayIcon::isSystemTrayAvailable() && m_selection->managesWindowOf(pid); },
            std::chrono::seconds(60));
    }

    // Ends trayer by its pid and waits until the selection has no owner.
    void stopTray()
    {
        if (!m_tray)
            return;
        if (m_tray->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_tray->processId()), SIGTERM);
            m_tray->waitForFinished(10000);
        }
        m_tray.reset();
        if (m_selection)
            EventLoop::pumpUntil([this] { return trayOwner() == XCB_NONE; }, std::chrono::seconds(60));
        // And until the application has seen it go: Qt follows the tray through events of
        // its own connection, and a test after this one must not start with the old tray.
        EventLoop::pumpUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(60));
    }

    xcb_window_t trayOwner() const { return m_selection ? m_selection->owner() : XCB_NONE; }
    bool trayRunning() const { return m_tray && m_tray->state() == QProcess::Running; }

private:
    std::unique_ptr<TraySelection> m_selection;
    std::unique_ptr<QProcess> m_tray;
};

}
