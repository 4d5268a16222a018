#include "Platform/System/ScreenSaverMonitor.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/System/Workspace.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class ScreenSaverMonitor : public support::EventLoopTest { };

struct Recorder {
    std::vector<std::string> posted;
    bool onMainThread = true;
    platform::foundation::NotificationCenter::Token token;
};

std::unique_ptr<Recorder> record(platform::foundation::NotificationCenter& center)
{
    auto recorder = std::make_unique<Recorder>();
    recorder->token = center.addObserver({}, {}, nullptr, [raw = recorder.get()](const platform::foundation::Notification& notification) {
        raw->posted.push_back(notification.name);
        raw->onMainThread = raw->onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    return recorder;
}

void forceScreenSaver(xcb_connection_t* connection, std::uint8_t mode)
{
    xcb_force_screen_saver(connection, mode);
    xcb_flush(connection);
}

TEST_F(ScreenSaverMonitor, SaverOnAndOffBecomeScreensSleepAndWake)
{
    auto const display = support::Xvfb::ensure();
    auto const center = platform::foundation::NotificationCenter::make();
    auto const recorder = record(*center);
    auto const monitor = platform::system::ScreenSaverMonitor::make(display, center);
    ASSERT_TRUE(monitor->isListening());

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> client(xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(client.get()), 0);

    std::string const sleep(platform::system::workspaceScreensDidSleepNotification);
    std::string const wake(platform::system::workspaceScreensDidWakeNotification);
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_ACTIVE);
    ASSERT_TRUE(support::pumpUntil([&] { return recorder->posted.size() == 1; }, 60s));
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_RESET);
    ASSERT_TRUE(support::pumpUntil([&] { return recorder->posted.size() == 2; }, 60s));
    // A second round: the monitor keeps listening after the first pair.
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_ACTIVE);
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_RESET);
    ASSERT_TRUE(support::pumpUntil([&] { return recorder->posted.size() == 4; }, 60s));

    EXPECT_EQ(recorder->posted, (std::vector<std::string> { sleep, wake, sleep, wake }));
    EXPECT_TRUE(recorder->onMainThread);
}

TEST_F(ScreenSaverMonitor, ResetsOfAnInactiveSaverAreNoWake)
{
    auto const display = support::Xvfb::ensure();
    auto const center = platform::foundation::NotificationCenter::make();
    auto const recorder = record(*center);
    auto const monitor = platform::system::ScreenSaverMonitor::make(display, center);
    ASSERT_TRUE(monitor->isListening());
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> client(xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(client.get()), 0);

    // A burst of resets, as a video player makes them, then the saver coming on: the
    // events arrive in order, so the first notice seen is the sleep.
    for (int reset = 0; reset < 5; ++reset)
        forceScreenSaver(client.get(), XCB_SCREEN_SAVER_RESET);
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_ACTIVE);
    ASSERT_TRUE(support::pumpUntil([&] { return !recorder->posted.empty(); }, 60s));
    std::string const sleep(platform::system::workspaceScreensDidSleepNotification);
    std::string const wake(platform::system::workspaceScreensDidWakeNotification);
    EXPECT_EQ(recorder->posted, std::vector<std::string> { sleep });
    // Forced on again while on: still asleep; then one wake, and resets after it nothing.
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_ACTIVE);
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_RESET);
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_RESET);
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_ACTIVE);
    ASSERT_TRUE(support::pumpUntil([&] { return recorder->posted.size() >= 3; }, 60s));
    EXPECT_EQ(recorder->posted, (std::vector<std::string> { sleep, wake, sleep }));
    forceScreenSaver(client.get(), XCB_SCREEN_SAVER_RESET);
}

TEST_F(ScreenSaverMonitor, WithoutXServerItStaysSilent)
{
    auto const center = platform::foundation::NotificationCenter::make();
    auto const recorder = record(*center);
    // No server has this display's socket.
    auto const monitor = platform::system::ScreenSaverMonitor::make(std::string("unix:/nonexistent/x-socket:0"), center);
    EXPECT_FALSE(monitor->isListening());
    support::EventLoop::processPending();
    EXPECT_TRUE(recorder->posted.empty());
}

}}
