#include "Vistrel/Selector/Selector.Manager.Event.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include "Platform/Display/WindowServer.hpp"
#include "Support/EventLoop.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"
#include "Vistrel/Vistrel.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"
#include "Vistrel/Selector/SelectorUIFixtures.hpp"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using platform::display::RecordingWindowServer;
using platform::display::WindowServer;
using Calls = std::vector<std::string>;

const Calls on = {"mainConnection", "setBackgroundEventMask(7, 0x1FC01CFE)", "setEventCapture(7, 0, 0x3FC01CFE, 3)",
    "setConnectionProperty(7, 7, SetsCursorInBackground, true)"};
const Calls off = {"mainConnection", "setBackgroundEventMask(7, 0x0)", "setEventCapture(7, 0, 0x0, 1)",
    "setConnectionProperty(7, 7, SetsCursorInBackground, false)"};

class EventManagerTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        support::EventLoopTest::SetUp();
        server = RecordingWindowServer::make();
        WindowServer::setCurrent(server);
        manager = ScreenSelectorEventManager::make();
        a = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, std::make_shared<TestFactory>()));
        b = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, std::make_shared<TestFactory>()));
    }
    void TearDown() override
    {
        manager->setSelectors({});
        WindowServer::setCurrent(nullptr);
    }
    // Sends window-system events to a window and returns how many the application saw.
    int dispatchSomeEvents()
    {
        int seen = 0;
        auto counting = ScreenSelectorEventManager::didSendEvent().observeValues([&](int) { ++seen; });
        QWindow window;
        window.resize(100, 100);
        window.show();
        QTest::mouseMove(&window, QPoint(10, 10));
        QTest::keyClick(&window, Qt::Key_A);
        counting->dispose();
        return seen;
    }
    Calls captureRearms()
    {
        Calls found;
        for (auto& call : server->calls()) {
            if (call == "setEventCapture(7, 0, 0x3FC01CFE, 1)")
                found.push_back(call);
        }
        return found;
    }

    std::shared_ptr<RecordingWindowServer> server;
    std::shared_ptr<ScreenSelectorEventManager> manager;
    std::shared_ptr<ScreenSelector> a;
    std::shared_ptr<ScreenSelector> b;
};

TEST_F(EventManagerTest, JoiningAndLeavingConfigureTheConnection)
{
    manager->insert(a);
    EXPECT_EQ(server->calls(), on);
    server->clear();
    manager->insert(b);
    EXPECT_EQ(server->calls(), on);
    server->clear();
    manager->insert(a);
    EXPECT_TRUE(server->calls().empty());
    manager->remove(a);
    EXPECT_EQ(server->calls(), on);
    server->clear();
    manager->remove(b);
    EXPECT_EQ(server->calls(), off);
    EXPECT_TRUE(manager->selectors().empty());
}

TEST_F(EventManagerTest, EveryDispatchedEventRearmsTheCaptureOnceWhileOn)
{
    manager->insert(a);
    manager->insert(b);
    server->clear();
    const int events = dispatchSomeEvents();
    ASSERT_GT(events, 0);
    // One re-arm per event: the second join replaced the first subscription.
    EXPECT_EQ(captureRearms().size(), static_cast<std::size_t>(events));

    manager->setSelectors({});
    server->clear();
    EXPECT_GT(dispatchSomeEvents(), 0);
    EXPECT_TRUE(server->calls().empty());
}

TEST_F(EventManagerTest, AFailingCallIsLoggedOnceThroughTheLoggerAndTheOthersStillRun)
{
    auto logger = std::make_shared<CollectingLogger>();
    Vistrel::setLogger(logger);
    server->setFailure("setBackgroundEventMask", 1001);
    server->setFailure("setConnectionProperty", 1002);
    server->setFailure("setEventCapture", 1003);
    testing::internal::CaptureStderr();
    manager->insert(a);
    dispatchSomeEvents();
    manager->remove(a);
    const auto bare = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bare.find("failed to configure"), std::string::npos) << bare;
    // The refused capture is noted as a wait; the error line is told once per switching on.
    const Calls told {"error: ScreenSelectorEventManager failed to configure event handling with code: 1001",
        "info: ScreenSelectorEventManager waits for another grab of the input to end (code: 1003)."};
    EXPECT_EQ(logger->lines, told);

    // Switched on again: its failures are told again, once.
    server->clear();
    manager->insert(b);
    EXPECT_EQ(server->calls(), on);
    EXPECT_EQ(logger->lines.size(), 2 * told.size());
    Vistrel::setLogger(nullptr);
}

TEST_F(EventManagerTest, ACaptureRefusedWhileAnotherGrabIsHeldIsAnErrorOnlyWhenNeverHad)
{
    auto logger = std::make_shared<CollectingLogger>();
    Vistrel::setLogger(logger);
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
    manager = ScreenSelectorEventManager::make([clock] { return *clock; });
    const std::string wait = "info: ScreenSelectorEventManager waits for another grab of the input to end (code: 1).";
    const std::string failed = "error: ScreenSelectorEventManager failed to configure event handling with code: 1";

    // The hotkey's grab still held at switching on, let go a moment later.
    server->setFailure("setEventCapture", 1);
    manager->insert(a);
    server->setFailure("setEventCapture", 0);
    *clock += ScreenSelectorEventManager::retryInterval;
    dispatchSomeEvents();
    manager->remove(a);
    EXPECT_EQ(logger->lines, Calls {wait});

    // Never had while the selector was up: told once, as it goes off.
    logger->lines.clear();
    server->setFailure("setEventCapture", 1);
    manager->insert(b);
    *clock += ScreenSelectorEventManager::retryInterval;
    dispatchSomeEvents();
    EXPECT_EQ(logger->lines, Calls {wait});
    server->setFailure("setEventCapture", 0);
    manager->remove(b);
    EXPECT_EQ(logger->lines, (Calls {wait, failed}));
    Vistrel::setLogger(nullptr);
}

TEST_F(EventManagerTest, WhileAnotherProgramHoldsTheGrabRetriesComeAtMostEveryQuarterSecond)
{
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
    auto& now = *clock;
    manager = ScreenSelectorEventManager::make([clock] { return *clock; });
    server->setFailure("setEventCapture", 1003);
    manager->insert(a);
    server->clear();
    ASSERT_GT(dispatchSomeEvents(), 1);
    EXPECT_TRUE(captureRearms().empty()) << "the failure at switching on is fresh";

    now += ScreenSelectorEventManager::retryInterval - std::chrono::milliseconds(1);
    dispatchSomeEvents();
    EXPECT_TRUE(captureRearms().empty());
    now += std::chrono::milliseconds(1);
    dispatchSomeEvents();
    EXPECT_EQ(captureRearms().size(), 1u) << "one retry, then a quarter second's rest";

    // The other program lets go: the next retry takes the grab, and from then on
    // every event re-arms it as before.
    server->setFailure("setEventCapture", 0);
    now += ScreenSelectorEventManager::retryInterval;
    server->clear();
    const int events = dispatchSomeEvents();
    EXPECT_EQ(captureRearms().size(), static_cast<std::size_t>(events));
}

}}
}
