// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"
#include "Vistrel/Selector/X11Queries.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.Keyboard.hpp"
#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>

namespace vistrel::test {
namespace {

using namespace std::chrono_literals;
using State = ScreenRecordingSession::State;

constexpr std::uint8_t spaceKey = 65, escapeKey = 9;

// The whole selector on the private Xvfb with openbox, driven through XTest.
class SelectorX11InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "Needs Qt on xcb: run this suite on its own (ctest does).";
        factory = std::make_shared<TestFactory>();
        selector = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, factory));
        selector->setMode(ScreenSelection::Mode::area);
        delegate = std::make_shared<TestSessionDelegate>();
        delegate->selector = selector;
        delegate->recorder = rig.recorder;
        session = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt);
        session->setRecordingCountdown(30);
        ScreenRecordingSessionManager::defaultInstance()->add(session);
        session->select();
        ASSERT_TRUE(support::pumpUntil([&] { return isViewable(factory->shields[0]->window()->winId()); }, 10s));
        xcb_xfixes_query_version_reply_t* version = xcb_xfixes_query_version_reply(input.connection(),
            xcb_xfixes_query_version(input.connection(), 4, 0), nullptr);
        std::free(version);
    }
    void TearDown() override
    {
        if (session)
            session->cancel();
    }
    bool isViewable(WId window) { return vistrel::test::isViewable(input, window); }
    std::optional<QPoint> cursorHotSpot()
    {
        auto* reply = xcb_xfixes_get_cursor_image_reply(input.connection(), xcb_xfixes_get_cursor_image(input.connection()), nullptr);
        if (!reply)
            return std::nullopt;
        QPoint spot(reply->xhot, reply->yhot);
        std::free(reply);
        return spot;
    }

    support::XvfbInput input;
    RecorderRig rig;
    std::shared_ptr<TestFactory> factory;
    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<TestSessionDelegate> delegate;
    std::shared_ptr<ScreenRecordingSession> session;
};

TEST_F(SelectorX11InputTest, EscapeWhileSelectingCancels)
{
    input.press(escapeKey);
    input.release(escapeKey);
    EXPECT_TRUE(support::pumpUntil([&] { return session->state() == State::cancelled; }, 5s));
    EXPECT_EQ(delegate->recorderRequests, 0);
    EXPECT_FALSE(selector->isVisible());
}

TEST_F(SelectorX11InputTest, ADragDrawsTheAreaAndSpaceStartsTheCountdown)
{
    const double height = Screen::frame(Screen::main()).height();
    input.movePointer(100, 100);
    EXPECT_TRUE(support::pumpUntil([&] { return cursorHotSpot() == QPoint(11, 11); }, 5s));
    // The manager reads where the pointer is when an event arrives, as a hand on
    // the mouse leaves time for: each step waits for the one before.
    input.buttonPress(1);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->mouseManager()->isSelectingArea(); }, 5s));
    input.movePointer(200, 180);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->selection() && selector->selection()->frame().global()->width() == 100; }, 5s));
    input.movePointer(300, 250);
    const auto expected = petrin::Rect::make(100, height - 250, 200, 150);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->selection() && selector->selection()->frame().global() == expected; }, 5s));
    input.buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !selector->mouseManager()->isSelectingArea(); }, 5s));
    EXPECT_EQ(selector->selection()->frame().global(), expected);

    input.press(spaceKey);
    input.release(spaceKey);
    ASSERT_TRUE(support::pumpUntil([&] { return session->state() == State::counting; }, 5s));
    // Counting locks the selector and its keyboard with it; the keys come back
    // to the application.
    EXPECT_FALSE(selector->keyboardManager()->isEnabled());
    EXPECT_EQ(delegate->recorderRequests, 0);
}

TEST_F(SelectorX11InputTest, WindowModeShowsTheCamera)
{
    selector->setMode(ScreenSelection::Mode::window);
    // Away from the toolset, which is centred on the screen and keeps its own cursor.
    input.movePointer(100, 100);
    EXPECT_TRUE(support::pumpUntil([&] { return cursorHotSpot() == QPoint(14, 14); }, 5s));
}

}
}
