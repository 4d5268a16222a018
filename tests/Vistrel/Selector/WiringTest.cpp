// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Selector/Selector.Manager.Event.hpp"
#include "Vistrel/Selector/Selector.Manager.Keyboard.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include "Vistrel/FakeScreens.hpp"
#include "Vistrel/Selector/SelectorUIFixtures.hpp"

#include "Platform/Display/WindowServer.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Support/EventLoop.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using Mouse = ScreenSelectorMouseManager;
using A = Mouse::SelectionAttribute;

petrin::Rect prect(double x, double y, double w, double h) { return petrin::Rect::make(x, y, w, h); }

class WiringTest : public FakeScreens {
protected:
    void SetUp() override
    {
        FakeScreens::SetUp();
        platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
        installTwo();
        selector = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, std::make_shared<TestFactory>()));
        selector->setMode(ScreenSelection::Mode::area);
    }
    void TearDown() override
    {
        selector->setVisible(false);
        platform::display::WindowServer::setCurrent(nullptr);
        FakeScreens::TearDown();
    }
    // In the event manager's set, keyboard, mouse, UI unlocked, UI visible, tracker.
    std::vector<bool> state()
    {
        return {ScreenSelectorEventManager::defaultInstance()->contains(selector), selector->keyboardManager()->isEnabled(),
            selector->mouseManager()->isEnabled(), !selector->uiManager()->isLocked(), selector->uiManager()->isVisible(),
            selector->tracker()->isEnabled()};
    }

    std::shared_ptr<ScreenSelector> selector;
};

TEST_F(WiringTest, VisibilityAndEnablingSwitchEverythingInTheirOrder)
{
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, false, false}));
    EXPECT_TRUE(selector->isEnabled());
    selector->setVisible(true);
    EXPECT_EQ(state(), (std::vector<bool>{true, true, true, true, true, true}));
    selector->setEnabled(false);
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, true, true}));
    selector->setEnabled(true);
    selector->setVisible(false);
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, false, false}));
}

TEST_F(WiringTest, ASelectionReachesTheHoldersWithoutConfiguration)
{
    selector->setConfiguration(ScreenSelection::Configuration::shadow());
    ScreenWindow window;
    window.id = 7;
    window.frame = prect(100, 100, 300, 200);
    selector->setSelection(ScreenSelection::withWindow(window, Screen::screens()[0]));
    ASSERT_TRUE(selector->mouseManager()->selection());
    EXPECT_FALSE(selector->mouseManager()->selection()->configuration());
    EXPECT_FALSE(selector->uiManager()->selection()->configuration());
    ASSERT_TRUE(selector->tracker()->selection());
    EXPECT_EQ(selector->tracker()->selection()->window()->id, 7u);
    EXPECT_FALSE(selector->tracker()->selection()->configuration());
    EXPECT_EQ(selector->mouseManager()->mode(), ScreenSelection::Mode::window);
}

// The cursor over the shields is set again on each application or window change
// that can have taken it, and on no other notification.
TEST_F(WiringTest, ApplicationAndWindowNotificationsSetTheShieldCursorAgain)
{
    selector->setVisible(true);
    support::EventLoop::processPending();
    std::vector<QWidget*> shields;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<ScreenSelectorShieldUIWindow*>(widget) && widget->isVisible())
            shields.push_back(widget);
    }
    ASSERT_FALSE(shields.empty());
    auto resetCursors = [&] {
        for (auto* shield : shields)
            shield->setCursor(Qt::WaitCursor);
    };
    auto crosshairEverywhere = [&] {
        return std::all_of(shields.begin(), shields.end(), [](QWidget* shield) { return shield->cursor().shape() == Qt::BitmapCursor; });
    };
    for (const char* name : {"NSApplicationDidBecomeActiveNotification", "NSApplicationDidUnhideNotification", "NSWindowDidBecomeKeyNotification",
             "NSWindowDidBecomeMainNotification", "NSWindowDidChangeOcclusionStateNotification", "NSWindowDidChangeScreenNotification",
             "NSWindowDidMoveNotification", "NSWindowDidResizeNotification"}) {
        resetCursors();
        platform::foundation::NotificationCenter::defaultCenter().post(name);
        EXPECT_TRUE(crosshairEverywhere()) << name;
    }
    resetCursors();
    platform::foundation::NotificationCenter::defaultCenter().post("NSWindowDidResignKeyNotification");
    EXPECT_FALSE(crosshairEverywhere());

    // Disabled, the manager leaves the cursor to the system.
    selector->setEnabled(false);
    resetCursors();
    platform::foundation::NotificationCenter::defaultCenter().post("NSApplicationDidBecomeActiveNotification");
    EXPECT_FALSE(crosshairEverywhere());
}

TEST(MouseDrag, DrawingAndDraggingFollowTheClampTable)
{
    struct Case {
        const char* what;
        petrin::Rect result;
        petrin::Rect expected;
    };
    const auto r = prect(100, 100, 200, 100);
    const Case cases[] = {
        {"a drag of length 0", Mouse::drawn({10.4, 20.2}, {10.4, 20.2}), prect(10, 21, 1, 1)},
        {"drawn backwards", Mouse::drawn({300.5, 250.5}, {100.2, 100.2}), prect(100, 101, 200, 150)},
        {"topLeft past the bottom-right", Mouse::dragged(r, A::topLeft, petrin::Point {0, 0}, {500, 0}), prect(299, 100, 1, 1)},
        {"bottomRight past the top-left", Mouse::dragged(r, A::bottomRight, petrin::Point {0, 0}, {0, 500}), prect(100, 199, 1, 1)},
        {"moved with an offset", Mouse::dragged(r, A::origin, petrin::Point {10.5, 10.5}, {150.7, 120.2}), prect(140, 110, 200, 100)},
        {"right edge out", Mouse::dragged(r, A::right, petrin::Point {0, 0}, {350.6, 999}), prect(100, 100, 250, 100)},
        {"top edge in", Mouse::dragged(r, A::top, petrin::Point {0, 0}, {0, 150.2}), prect(100, 100, 200, 51)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(Mouse::anchorPoint(r, A::topLeft), (petrin::Point {100, 200}));
    EXPECT_EQ(Mouse::anchorPoint(r, A::bottom), (petrin::Point {200, 100}));
}

class MouseScreens : public FakeScreens { };

TEST_F(MouseScreens, TheScreenUnderThePointerWinsAndNoScreenFreezes)
{
    installTwo();
    const auto screens = Screen::screens();
    EXPECT_EQ(Mouse::screenFor(prect(1400, 100, 100, 100), {1450, 150}), screens[1]);
    EXPECT_EQ(Mouse::screenFor(prect(1400, 100, 100, 100), {1430, 150}), screens[0]);
    EXPECT_EQ(Mouse::screenFor(prect(1400, 100, 100, 100), {5000, 150}), screens[0]);
    EXPECT_EQ(Mouse::screenFor(prect(5000, 100, 100, 100), {5050, 150}), nullptr);
}

}}
}
