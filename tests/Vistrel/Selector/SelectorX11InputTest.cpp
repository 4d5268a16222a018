// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.Keyboard.hpp"
#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"

#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using State = ScreenRecordingSession::State;

constexpr std::uint8_t spaceKey = 65, escapeKey = 9;

// Counts the mouse button presses Qt received from the X server.
class ButtonCounter final : public QObject {
public:
    ButtonCounter() { qApp->installEventFilter(this); }
    ~ButtonCounter() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A press reaches the window and then its widget; the window's copy counts.
        if (event->spontaneous() && watched->isWindowType() && event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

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
        logger = std::make_shared<CollectingLogger>();
        Vistrel::setLogger(logger);
        ScreenRecordingSessionManager::defaultInstance()->add(session);
        session->select();
        ASSERT_TRUE(support::pumpUntil([&] { return isViewable(factory->shields[0]->window()->winId()); }, 60s));
        xcb_xfixes_query_version_reply_t* version = xcb_xfixes_query_version_reply(input.connection(),
            xcb_xfixes_query_version(input.connection(), 4, 0), nullptr);
        std::free(version);
    }
    void TearDown() override
    {
        if (session)
            session->cancel();
        Vistrel::setLogger(nullptr);
    }
    // A click, with `between` done while the button is down, whose press reached
    // both Qt and the global monitor (a click that locks the selector lets its
    // release through to what lies below, unwatched).
    void clickAndSettle(const std::function<void()>& between = nullptr)
    {
        ButtonCounter counter;
        const auto read = platform::display::EventMonitor::globalEventsRead();
        input.buttonPress(1);
        if (between)
            between();
        input.buttonRelease(1);
        ASSERT_TRUE(support::pumpUntil(
            [&] {
                return counter.presses >= 1 && platform::display::EventMonitor::globalEventsRead() >= read + 1;
            }, 60s));
        support::EventLoop::processPending();
    }
    long linesContaining(const std::string& text)
    {
        return std::count_if(logger->lines.begin(), logger->lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Waits until the window list shows the helper's window under root (x, y), then
    // moves the pointer there.
    void hoverOnceListed(std::uint32_t id, std::int16_t x, std::int16_t y)
    {
        const petrin::Point point {double(x), Screen::frame(Screen::main()).height() - y};
        ASSERT_TRUE(support::pumpUntil(
            [&] {
                auto window = ScreenWindowUtility::topmostWindow(point);
                return window && window->id == id;
            }, 60s));
        input.movePointer(x - 1, y);
        input.movePointer(x, y);
    }
    QRect toolsetGeometry() { return factory->toolset->window()->frameGeometry(); }
    bool isViewable(WId window) { return input.viewable(static_cast<xcb_window_t>(window)); }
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
    std::shared_ptr<CollectingLogger> logger;
};

TEST_F(SelectorX11InputTest, EscapeWhileSelectingCancels)
{
    input.press(escapeKey);
    input.release(escapeKey);
    EXPECT_TRUE(support::pumpUntil([&] { return session->state() == State::cancelled; }, 60s));
    EXPECT_EQ(delegate->recorderRequests, 0);
    EXPECT_FALSE(selector->isVisible());
}

TEST_F(SelectorX11InputTest, EscapeReachesTheGlobalMonitorAndNoOtherClient)
{
    // Another client's window with the keyboard focus, listening for keys.
    auto* c = input.connection();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, input.root(), 600, 500, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, window);
    input.sync();
    ASSERT_TRUE(support::pumpUntil([&] { return isViewable(window); }, 60s));
    auto focused = [&] {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const bool yes = reply && reply->focus == window;
        std::free(reply);
        return yes;
    };
    ASSERT_TRUE(support::pumpUntil(focused, 60s));
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    input.press(escapeKey);
    input.release(escapeKey);
    EXPECT_TRUE(support::pumpUntil([&] { return session->state() == State::cancelled; }, 60s));
    EXPECT_EQ(linesContaining("Pressed Esc key captured in Vistrel.ScreenSelectorKeyboardManager."), 1);
    input.sync();
    int keyEvents = 0;
    while (auto* event = xcb_poll_for_event(c)) {
        const auto type = event->response_type & 0x7f;
        keyEvents += type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
        std::free(event);
    }
    EXPECT_EQ(keyEvents, 0);

    // The selector gave the keyboard back: another client can take it.
    ASSERT_TRUE(support::pumpUntil([&] { return !selector->isVisible(); }, 60s));
    auto* grab = xcb_grab_keyboard_reply(c,
        xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_destroy_window(c, window);
    input.sync();
}

TEST_F(SelectorX11InputTest, ADragDrawsTheAreaAndSpaceStartsTheCountdown)
{
    const double height = Screen::frame(Screen::main()).height();
    input.movePointer(100, 100);
    EXPECT_TRUE(support::pumpUntil([&] { return cursorHotSpot() == QPoint(11, 11); }, 60s));
    // The manager reads where the pointer is when an event arrives, as a hand on
    // the mouse leaves time for: each step waits for the one before.
    input.buttonPress(1);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->mouseManager()->isSelectingArea(); }, 60s));
    input.movePointer(200, 180);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->selection() && selector->selection()->frame().global()->width() == 100; }, 60s));
    input.movePointer(300, 250);
    const auto expected = petrin::Rect::make(100, height - 250, 200, 150);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->selection() && selector->selection()->frame().global() == expected; }, 60s));
    input.buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !selector->mouseManager()->isSelectingArea(); }, 60s));
    EXPECT_EQ(selector->selection()->frame().global(), expected);

    input.press(spaceKey);
    input.release(spaceKey);
    ASSERT_TRUE(support::pumpUntil([&] { return session->state() == State::counting; }, 60s));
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
    EXPECT_TRUE(support::pumpUntil([&] { return cursorHotSpot() == QPoint(14, 14); }, 60s));
}

TEST_F(SelectorX11InputTest, WindowModeHoverSelectsAWindowAndOneClickRecordsOnce)
{
    support::WindowHelper helper;
    const auto id = helper.window("Helper", 80, 500, 300, 200, "ff0000ff");
    selector->setMode(ScreenSelection::Mode::window);
    hoverOnceListed(id, 160, 570);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->selection() && selector->selection()->window() && selector->selection()->window()->id == id; }, 60s));
    clickAndSettle();
    EXPECT_EQ(session->state(), State::counting);
    EXPECT_EQ(linesContaining("selecting \u2192 counting"), 1);
    EXPECT_EQ(linesContaining("counting \u2192 counting"), 0);
}

TEST_F(SelectorX11InputTest, AnAreaGestureStartsAndFinishesOncePerClick)
{
    // Over a shield each press reaches Qt and the global monitor alike.
    input.movePointer(400, 300);
    clickAndSettle();
    EXPECT_TRUE(support::pumpUntil([&] { return !selector->mouseManager()->isSelectingArea(); }, 60s));
    EXPECT_EQ(linesContaining("Started making new selection."), 1);
    EXPECT_FALSE(selector->selection());

    clickAndSettle([&] {
        ASSERT_TRUE(support::pumpUntil([&] { return selector->mouseManager()->isSelectingArea(); }, 60s));
        input.movePointer(450, 350);
        ASSERT_TRUE(support::pumpUntil([&] { return selector->selection().has_value(); }, 60s));
    });
    ASSERT_TRUE(support::pumpUntil([&] { return !selector->mouseManager()->isSelectingArea(); }, 60s));
    logger->lines.clear();
    // A click without a drag, away from the selection: one start and one finish.
    input.movePointer(700, 600);
    clickAndSettle();
    EXPECT_TRUE(support::pumpUntil([&] { return !selector->mouseManager()->isSelectingArea(); }, 60s));
    EXPECT_EQ(linesContaining("Started making new selection: "), 1);
    EXPECT_EQ(linesContaining("Finished making new selection: "), 1);
}

TEST_F(SelectorX11InputTest, AMouseDownOverTheToolsetNeitherStartsAGestureNorRecords)
{
    const auto toolset = toolsetGeometry();
    ASSERT_TRUE(support::pumpUntil([&] { return isViewable(factory->toolset->window()->winId()); }, 60s));
    input.movePointer(static_cast<std::int16_t>(toolset.center().x()), static_cast<std::int16_t>(toolset.center().y()));
    clickAndSettle();
    EXPECT_FALSE(selector->selection());
    EXPECT_EQ(linesContaining("Started "), 0);

    // With a window selected in window mode, a click on the toolset records nothing.
    selector->setMode(ScreenSelection::Mode::window);
    support::WindowHelper helper;
    hoverOnceListed(helper.window("Helper", 80, 500, 300, 200, "ff0000ff"), 160, 570);
    ASSERT_TRUE(support::pumpUntil([&] { return selector->selection().has_value(); }, 60s));
    input.movePointer(static_cast<std::int16_t>(toolset.center().x()), static_cast<std::int16_t>(toolset.center().y()));
    clickAndSettle();
    EXPECT_EQ(session->state(), State::selecting);
}

}}
}
