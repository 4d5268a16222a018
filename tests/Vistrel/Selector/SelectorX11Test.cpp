#include "Vistrel/Selector/SelectorUIFixtures.hpp"

#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// Real selector windows on the private Xvfb with openbox, read back through a
// second X client.
class SelectorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "Needs Qt on xcb: run this suite on its own (ctest does).";
        factory = std::make_shared<TestFactory>();
        manager = ScreenSelectorUIManager::make(nullptr, factory);
    }
    void TearDown() override
    {
        if (manager)
            manager->setVisible(false);
    }

    xcb_window_t focus()
    {
        auto* reply = xcb_get_input_focus_reply(input.connection(), xcb_get_input_focus(input.connection()), nullptr);
        xcb_window_t window = reply ? reply->focus : 0;
        std::free(reply);
        return window;
    }

    bool isViewable(WId window) { return input.viewable(static_cast<xcb_window_t>(window)); }

    std::vector<xcb_window_t> stackingOrder()
    {
        auto* reply = xcb_query_tree_reply(input.connection(), xcb_query_tree(input.connection(), input.root()), nullptr);
        std::vector<xcb_window_t> children;
        if (reply) {
            auto* first = xcb_query_tree_children(reply);
            children.assign(first, first + xcb_query_tree_children_length(reply));
        }
        std::free(reply);
        return children;
    }

    QColor pixel(int x, int y)
    {
        auto* reply = xcb_get_image_reply(input.connection(),
            xcb_get_image(input.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, input.root(), x, y, 1, 1, ~0u), nullptr);
        QColor colour;
        if (reply && xcb_get_image_data_length(reply) >= 4) {
            auto* data = xcb_get_image_data(reply);
            colour = QColor(data[2], data[1], data[0]);
        }
        std::free(reply);
        return colour;
    }

    void showUnlocked()
    {
        manager->setLocked(false);
        manager->setMode(ScreenSelection::Mode::area);
        manager->setVisible(true);
        ASSERT_FALSE(factory->shields.empty());
        ASSERT_TRUE(support::pumpUntil([&] { return isViewable(factory->shields[0]->window()->winId()); }, 60s));
    }

    support::XvfbInput input;
    std::shared_ptr<TestFactory> factory;
    std::shared_ptr<ScreenSelectorUIManager> manager;
};

TEST_F(SelectorX11Test, AShieldNeverTakesTheFocus)
{
    QWidget focused;
    focused.setGeometry(100, 100, 300, 200);
    focused.show();
    // The focus is given by hand: a loaded window manager may take long to do it.
    ASSERT_TRUE(support::pumpUntil([&] { return isViewable(focused.winId()); }, 60s));
    xcb_set_input_focus(input.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(focused.winId()), XCB_CURRENT_TIME);
    input.sync();
    ASSERT_EQ(focus(), focused.winId());

    showUnlocked();
    input.movePointer(640, 400);
    input.buttonPress(1);
    input.buttonRelease(1);
    QCoreApplication::processEvents();
    input.sync();
    EXPECT_EQ(focus(), focused.winId());
}

TEST_F(SelectorX11Test, TheToolsetStacksAboveTheShields)
{
    showUnlocked();
    auto toolset = factory->toolset->window()->winId();
    ASSERT_TRUE(support::pumpUntil([&] { return isViewable(toolset); }, 60s));
    auto order = stackingOrder();
    auto at = [&](WId window) { return std::find(order.begin(), order.end(), static_cast<xcb_window_t>(window)) - order.begin(); };
    EXPECT_GT(at(toolset), at(factory->shields[0]->window()->winId()));
    EXPECT_EQ(at(factory->shields[0]->window()->winId()), static_cast<long>(order.size()) - 2);
}

TEST_F(SelectorX11Test, TheSelectionShowsWhatLiesBehindTheShield)
{
    // A red window of another kind under the selection.
    QWidget red(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    red.setAutoFillBackground(true);
    QPalette palette = red.palette();
    palette.setColor(QPalette::Window, Qt::red);
    red.setPalette(palette);
    red.setGeometry(300, 300, 200, 200);
    red.show();
    ASSERT_TRUE(support::pumpUntil([&] { return pixel(400, 400) == QColor(Qt::red); }, 60s));

    showUnlocked();
    // Root (300, 300, 200, 200) on the 1280×800 screen is global (300, 300, 200, 200).
    manager->setSelection(ScreenSelection::withGlobal(petrin::Rect::make(300, 300, 200, 200), Screen::main()));
    ASSERT_TRUE(support::pumpUntil([&] { return pixel(10, 10) == QColor(90, 90, 90); }, 60s));
    // The red window repaints what the cut uncovers when its exposure arrives.
    EXPECT_TRUE(support::pumpUntil([&] { return pixel(400, 400) == QColor(Qt::red); }, 60s));
    EXPECT_EQ(pixel(310, 310), QColor(Qt::red));
    EXPECT_EQ(pixel(290, 400), QColor(90, 90, 90));
}

// Without a compositing manager a locked shield keeps only the ring round the
// selection, so the rest of the screen stays live through the recording.
TEST_F(SelectorX11Test, ALockedShieldThatShrinksKeepsOnlyTheFrameRing)
{
    showUnlocked();
    auto window = factory->shields[0]->window();
    window->setShrinksToFrameWhileIgnoringMouse(true);
    manager->setSelection(ScreenSelection::withGlobal(petrin::Rect::make(200, 350, 400, 300), Screen::main()));
    auto bounding = [&] {
        auto* reply = xcb_shape_get_rectangles_reply(input.connection(),
            xcb_shape_get_rectangles(input.connection(), static_cast<xcb_window_t>(window->winId()), XCB_SHAPE_SK_BOUNDING), nullptr);
        QRegion region;
        if (reply) {
            auto* rects = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        std::free(reply);
        return region;
    };
    // Root (200, 150, 400, 300): unlocked, the whole screen but the hole.
    ASSERT_TRUE(support::pumpUntil([&] { return bounding().contains(QPoint(10, 10)) && !bounding().contains(QPoint(400, 300)); }, 60s));
    manager->setLocked(true);
    ASSERT_TRUE(support::pumpUntil([&] { return !bounding().contains(QPoint(10, 10)); }, 60s));
    const auto ring = bounding();
    EXPECT_EQ(ring, QRegion(199, 149, 402, 302) - QRegion(200, 150, 400, 300));
    EXPECT_FALSE(ring.contains(QPoint(189, 300)));
    manager->setLocked(false);
    EXPECT_TRUE(support::pumpUntil([&] { return bounding().contains(QPoint(10, 10)); }, 60s));
}

TEST_F(SelectorX11Test, TheKeyboardIsTakenExactlyWhileEventCaptureIsOn)
{
    auto otherGrab = [&] {
        auto* reply = xcb_grab_keyboard_reply(input.connection(),
            xcb_grab_keyboard(input.connection(), 1, input.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        auto status = reply ? reply->status : 0xff;
        std::free(reply);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(input.connection(), XCB_CURRENT_TIME);
            input.sync();
        }
        return status;
    };
    auto connection = Secret::MainConnectionID()();
    EXPECT_EQ(otherGrab(), XCB_GRAB_STATUS_SUCCESS);
    EXPECT_EQ(Secret::SetEventCapture()(connection, 0, 0x3FC01CFE, 3), 0);
    EXPECT_EQ(otherGrab(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(Secret::SetEventCapture()(connection, 0, 0, 1), 0);
    EXPECT_EQ(otherGrab(), XCB_GRAB_STATUS_SUCCESS);
}

}}
}
