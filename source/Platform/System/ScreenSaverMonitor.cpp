#include "Platform/System/ScreenSaverMonitor.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/System/Workspace.hpp"

#include <QSocketNotifier>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::system {

ScreenSaverMonitor::ScreenSaverMonitor(std::shared_ptr<platform::foundation::NotificationCenter> center)
    : m_center(center ? std::move(center) : workspaceNotificationCenter())
{
}

ScreenSaverMonitor::~ScreenSaverMonitor()
{
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::unique_ptr<ScreenSaverMonitor> ScreenSaverMonitor::make(
    std::optional<std::string> display, std::shared_ptr<platform::foundation::NotificationCenter> center)
{
    std::unique_ptr<ScreenSaverMonitor> monitor(new ScreenSaverMonitor(std::move(center)));
    monitor->listen(display);
    return monitor;
}

void ScreenSaverMonitor::listen(const std::optional<std::string>& display)
{
    // xcb_connect with a null name reads $DISPLAY; without one there is nothing to reach.
    if (!display && !std::getenv("DISPLAY")) {
        platform::foundation::systemLog("No X server: sleep and wake of the screens are not observed.");
        return;
    }
    int screenNumber = 0;
    m_connection = xcb_connect(display ? display->c_str() : nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        platform::foundation::systemLog("No X server: sleep and wake of the screens are not observed.");
        return;
    }
    auto const extension = xcb_get_extension_data(m_connection, &xcb_screensaver_id);
    if (!extension || !extension->present) {
        platform::foundation::systemLog("No MIT-SCREEN-SAVER extension: sleep and wake of the screens are not observed.");
        return;
    }
    m_firstEvent = extension->first_event;
    // Where the saver stands now: only a change from it is a sleep or a wake.
    {
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        auto* info = xcb_screensaver_query_info_reply(m_connection, xcb_screensaver_query_info(m_connection, screen->root), nullptr);
        m_saverActive = info && info->state == XCB_SCREENSAVER_STATE_ON;
        std::free(info);
    }

    // Notify events go to clients that selected them on a root window; every screen's
    // saver counts.
    bool selected = false;
    for (auto iterator = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); iterator.rem; xcb_screen_next(&iterator)) {
        auto const cookie = xcb_screensaver_select_input_checked(m_connection, iterator.data->root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        if (auto* error = xcb_request_check(m_connection, cookie))
            std::free(error);
        else
            selected = true;
    }
    if (!selected) {
        platform::foundation::systemLog("Cannot select screen saver events: sleep and wake of the screens are not observed.");
        return;
    }

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Events read from the socket while the requests above were answered wait in
    // xcb's queue, where the socket's readiness does not show them.
    readEvents();
}

void ScreenSaverMonitor::readEvents()
{
    while (auto* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == m_firstEvent + XCB_SCREENSAVER_NOTIFY) {
            auto const state = reinterpret_cast<xcb_screensaver_notify_event_t*>(event)->state;
            // Cycle (a running saver's periodic change) and disabled say nothing
            // about the screens going dark or coming back. The server reports "off"
            // at every reset of the saver's timer as well (a video player resets it
            // every few seconds): only the saver going from active to inactive is a
            // wake.
            if (state == XCB_SCREENSAVER_STATE_ON && !m_saverActive) {
                m_saverActive = true;
                m_center->post(std::string(workspaceScreensDidSleepNotification));
            } else if (state == XCB_SCREENSAVER_STATE_OFF && m_saverActive) {
                m_saverActive = false;
                m_center->post(std::string(workspaceScreensDidWakeNotification));
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection))
        stopListening();
}

void ScreenSaverMonitor::stopListening()
{
    platform::foundation::systemLog("The X server went away: sleep and wake of the screens are no longer observed.");
    // Called from the notifier's own signal: it goes once that has returned.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
}

}
