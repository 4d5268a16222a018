#include "Vistrel/FakeScreens.hpp"
#include "Vistrel/Selector/SelectorUIFixtures.hpp"

#include "Platform/Display/WindowServer.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"

#include <gtest/gtest.h>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using Mode = ScreenSelection::Mode;
using platform::display::RecordingWindowServer;
using platform::display::WindowServer;

petrin::Rect prect(double x, double y, double w, double h) { return petrin::Rect::make(x, y, w, h); }

TEST(ToolsetPlacement, FollowsTheOrderOfSidesThenInsideThenNothing)
{
    const auto screen = prect(0, 0, 1440, 900);
    const auto toolset = prect(0, 0, 300, 40);
    struct Case {
        const char* what;
        std::optional<petrin::Rect> selection;
        bool isLocked;
        std::optional<Mode> mode;
        std::optional<petrin::Rect> expected;
    };
    const Case cases[] = {
        {"room below", prect(500, 400, 200, 100), false, Mode::area, prect(450, 335, 300, 40)},
        {"at the bottom goes right", prect(500, 0, 200, 100), false, Mode::area, prect(725, 30, 300, 40)},
        {"full width at the bottom goes above", prect(0, 0, 1440, 100), false, Mode::area, prect(570, 125, 300, 40)},
        {"below, pushed back onto the screen", prect(0, 400, 100, 100), false, Mode::area, prect(0, 335, 300, 40)},
        {"whole screen, area: centred inside", prect(0, 0, 1440, 900), false, Mode::area, prect(570, 430, 300, 40)},
        {"whole screen, locked: hidden", prect(0, 0, 1440, 900), true, Mode::area, std::nullopt},
        {"locked with room below", prect(500, 400, 200, 100), true, Mode::area, prect(450, 335, 300, 40)},
        {"no selection, unlocked: centred", std::nullopt, false, Mode::area, prect(570, 430, 300, 40)},
        {"no selection, locked: hidden", std::nullopt, true, Mode::area, std::nullopt},
        {"window mode: inside only", prect(100, 100, 800, 600), false, Mode::window, prect(350, 380, 300, 40)},
        {"window mode, too small: hidden", prect(500, 400, 200, 100), false, Mode::window, std::nullopt},
        {"no mode, unlocked: hidden", prect(500, 400, 200, 100), false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenSelectorUIManager::toolsetFrame(toolset, screen, c.selection, c.isLocked, c.mode), c.expected) << c.what;
}

TEST(ToolsetPlacement, HalvesRoundAwayFromZero)
{
    // (1440 − 301) / 2 = 569.5 and (900 − 41) / 2 = 429.5.
    EXPECT_EQ(ScreenSelectorUIManager::toolsetFrame(prect(0, 0, 301, 41), prect(0, 0, 1440, 900), std::nullopt, false, Mode::area),
        prect(570, 430, 301, 41));
    EXPECT_EQ(ScreenSelectorUIManager::toolsetFrame(prect(0, 0, 301, 41), prect(-1440, 0, 1440, 900), std::nullopt, false, Mode::area),
        prect(-871, 430, 301, 41));
}

class SelectorSpaceTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        support::EventLoopTest::SetUp();
        server = RecordingWindowServer::make();
        WindowServer::setCurrent(server);
    }
    void TearDown() override
    {
        for (auto& w : windows)
            w->hide();
        windows.clear();
        WindowServer::setCurrent(nullptr);
    }
    std::shared_ptr<PaintedWindow> window()
    {
        windows.push_back(ScreenSelectorWindow::make<PaintedWindow>());
        return windows.back();
    }
    static std::string number(const std::shared_ptr<PaintedWindow>& w) { return std::to_string(w->windowNumber()); }

    std::shared_ptr<RecordingWindowServer> server;
    std::vector<std::shared_ptr<PaintedWindow>> windows;
};

TEST_F(SelectorSpaceTest, FirstWindowMakesTheSpaceAndASecondShowingAddsNothing)
{
    auto w = window();
    w->show();
    EXPECT_EQ(server->calls(), (std::vector<std::string>{"mainConnection", "spaceCreate(7, 1) -> 1", "spaceSetAbsoluteLevel(7, 1, 700)",
                                   "showSpaces(7, [1])", "mainConnection", "addWindowsToSpaces(7, [" + number(w) + "], [1])"}));
    server->clear();
    w->setVisible(true);
    EXPECT_TRUE(server->calls().empty());
    EXPECT_FALSE(w->canBecomeKey());
    EXPECT_FALSE(w->canBecomeMain());
}

TEST_F(SelectorSpaceTest, HidingOneOfTwoRemovesOnlyItAndTheLastReleasesTheSpace)
{
    auto a = window();
    auto b = window();
    a->show();
    b->show();
    server->clear();
    a->hide();
    EXPECT_EQ(server->calls(), (std::vector<std::string>{"mainConnection", "removeWindowsFromSpaces(7, [" + number(a) + "], [1])"}));
    server->clear();
    b->hide();
    EXPECT_EQ(server->calls(), (std::vector<std::string>{"mainConnection", "removeWindowsFromSpaces(7, [" + number(b) + "], [1])",
                                   "mainConnection", "hideSpaces(7, [1])", "spaceDestroy(7, 1)"}));
    server->clear();
    a->show();
    EXPECT_EQ(server->calls(), (std::vector<std::string>{"mainConnection", "spaceCreate(7, 1) -> 2", "spaceSetAbsoluteLevel(7, 2, 700)",
                                   "showSpaces(7, [2])", "mainConnection", "addWindowsToSpaces(7, [" + number(a) + "], [2])"}));
}

TEST_F(SelectorSpaceTest, WillTerminateRemovesEveryWindowThenHidesAndDestroys)
{
    auto a = window();
    auto b = window();
    a->show();
    b->show();
    server->clear();
    platform::foundation::NotificationCenter::defaultCenter().post(std::string(applicationWillTerminateNotification));
    auto low = std::min(a->windowNumber(), b->windowNumber());
    auto high = std::max(a->windowNumber(), b->windowNumber());
    EXPECT_EQ(server->calls(), (std::vector<std::string>{"mainConnection", "mainConnection",
                                   "removeWindowsFromSpaces(7, [" + std::to_string(low) + ", " + std::to_string(high) + "], [1])",
                                   "hideSpaces(7, [1])", "spaceDestroy(7, 1)"}));
    server->clear();
    a->hide();
    EXPECT_TRUE(server->calls().empty());
}

TEST_F(SelectorSpaceTest, HidingWithoutASpaceCallsNothing)
{
    auto w = window();
    w->hide();
    EXPECT_TRUE(server->calls().empty());
}

TEST_F(SelectorSpaceTest, ReleasingAShownWindowTakesItOutOfTheSpace)
{
    auto w = ScreenSelectorWindow::make<PaintedWindow>();
    w->show();
    auto id = std::to_string(w->windowNumber());
    server->clear();
    w.reset();
    EXPECT_EQ(server->calls(), (std::vector<std::string>{"mainConnection", "removeWindowsFromSpaces(7, [" + id + "], [1])",
                                   "mainConnection", "hideSpaces(7, [1])", "spaceDestroy(7, 1)"}));
}

class UIManagerTest : public FakeScreens {
protected:
    void SetUp() override
    {
        FakeScreens::SetUp();
        server = RecordingWindowServer::make();
        WindowServer::setCurrent(server);
        installTwo();
        factory = std::make_shared<TestFactory>();
        manager = ScreenSelectorUIManager::make(nullptr, factory);
    }
    void TearDown() override
    {
        manager->setVisible(false);
        manager.reset();
        factory.reset();
        WindowServer::setCurrent(nullptr);
        FakeScreens::TearDown();
    }
    void screensChanged(const std::vector<Monitor>& monitors)
    {
        source->setMonitors(monitors, false);
        platform::foundation::NotificationCenter::defaultCenter().post(std::string(didChangeVisibleScreenParametersNotification));
    }

    std::shared_ptr<RecordingWindowServer> server;
    std::shared_ptr<TestFactory> factory;
    std::shared_ptr<ScreenSelectorUIManager> manager;
};

TEST_F(UIManagerTest, MakesTheToolsetAtOnceAndNoShieldUntilShown)
{
    ASSERT_TRUE(factory->toolset);
    EXPECT_EQ(manager->toolset(), factory->toolset);
    EXPECT_TRUE(manager->shields().empty());
    EXPECT_TRUE(manager->isLocked());
    EXPECT_FALSE(manager->isVisible());
}

TEST_F(UIManagerTest, ShowingFramesAShieldPerScreenAboveTheAssistiveLevel)
{
    manager->setLocked(false);
    manager->setMode(Mode::area);
    manager->setVisible(true);
    ASSERT_EQ(manager->shields().size(), 2u);
    for (const auto& [screen, shield] : manager->shields()) {
        EXPECT_TRUE(shield->isVisible());
        EXPECT_EQ(shield->level(), 1501);
        EXPECT_EQ(shield->frame(), Screen::frame(screen));
        EXPECT_TRUE(shield->isAdjustable());
        EXPECT_FALSE(shield->window()->ignoresMouseEvents());
    }
    EXPECT_TRUE(factory->toolset->isVisible());
    EXPECT_EQ(factory->toolset->level(), 1502);
    // Centred on the main screen: the pointer is on none.
    EXPECT_EQ(factory->toolset->frame(), prect(570, 430, 300, 40));
}

TEST_F(UIManagerTest, ALockedShieldStaysClosedToThePointerAlsoWhenShownAfterwards)
{
    manager->setMode(Mode::area);
    manager->setVisible(true);
    for (const auto& [screen, shield] : manager->shields()) {
        EXPECT_TRUE(shield->window()->ignoresMouseEvents());
        EXPECT_FALSE(shield->isAdjustable());
    }
    // Locked without a selection: no toolset.
    EXPECT_FALSE(factory->toolset->isVisible());
}

TEST_F(UIManagerTest, AdjustableOnlyUnlockedInAreaMode)
{
    manager->setVisible(true);
    manager->setLocked(false);
    for (auto mode : {std::optional<Mode>(), std::optional<Mode>(Mode::window)}) {
        manager->setMode(mode);
        for (const auto& entry : manager->shields())
            EXPECT_FALSE(entry.second->isAdjustable());
    }
}

TEST_F(UIManagerTest, ShieldPoolFollowsTheNumberOfScreens)
{
    manager->setLocked(false);
    manager->setMode(Mode::area);
    manager->setVisible(true);
    ASSERT_EQ(factory->shields.size(), 2u);

    screensChanged({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}});
    ASSERT_EQ(manager->shields().size(), 1u);
    auto kept = manager->shields().front().second;
    auto dropped = kept == factory->shields[0] ? factory->shields[1] : factory->shields[0];
    EXPECT_TRUE(kept->isVisible());
    EXPECT_FALSE(dropped->isVisible());

    // The dropped shield's window no longer causes layouts, the kept one's does.
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    support::EventLoop::processPending();
    int before = factory->toolset->frameAssignments;
    center.post(std::string(windowDidResizeNotification), dropped->window());
    EXPECT_EQ(factory->toolset->frameAssignments, before);
    center.post(std::string(windowDidResizeNotification), kept->window());
    EXPECT_EQ(factory->toolset->frameAssignments, before + 1);

    screensChanged({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}, {"right", rect(1440, 0, 1440, 900), 1.0, 60.0, false},
        {"far", rect(2880, 0, 1440, 900), 1.0, 60.0, false}});
    // The dropped shield is gone for good: one kept, two new.
    EXPECT_EQ(manager->shields().size(), 3u);
    EXPECT_EQ(factory->shields.size(), 4u);
}

TEST_F(UIManagerTest, AThirdScreenMakesOneMoreShield)
{
    manager->setVisible(true);
    screensChanged({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}, {"right", rect(1440, 0, 1440, 900), 1.0, 60.0, false},
        {"far", rect(2880, 0, 1440, 900), 1.0, 60.0, false}});
    EXPECT_EQ(manager->shields().size(), 3u);
    EXPECT_EQ(factory->shields.size(), 3u);
    for (const auto& [screen, shield] : manager->shields())
        EXPECT_EQ(shield->frame(), Screen::frame(screen));
}

TEST_F(UIManagerTest, ScreensChangingWhileHiddenWaitForTheNextShowing)
{
    manager->setVisible(true);
    manager->setVisible(false);
    screensChanged({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}});
    EXPECT_EQ(manager->shields().size(), 2u);
    manager->setVisible(true);
    EXPECT_EQ(manager->shields().size(), 1u);
}

TEST_F(UIManagerTest, TheSameVisibilityDoesNothingButTheSameLockLaysOutAgain)
{
    manager->setLocked(false);
    manager->setMode(Mode::area);
    manager->setVisible(true);
    support::EventLoop::processPending();
    int before = factory->toolset->frameAssignments;
    manager->setVisible(true);
    EXPECT_EQ(factory->toolset->frameAssignments, before);
    manager->setLocked(false);
    EXPECT_EQ(factory->toolset->frameAssignments, before + 1);
}

TEST_F(UIManagerTest, SelectionAndModeReachEveryWindowAndPlaceTheToolset)
{
    manager->setLocked(false);
    manager->setMode(Mode::area);
    manager->setVisible(true);
    auto screens = Screen::screens();
    auto selection = ScreenSelection::withFrame(prect(500, 400, 200, 100), screens[1]);
    manager->setSelection(selection);
    for (const auto& entry : manager->shields()) {
        EXPECT_EQ(entry.second->selection(), selection);
        EXPECT_EQ(entry.second->window()->cutOut(), prect(1940, 400, 200, 100));
    }
    EXPECT_EQ(factory->toolset->selection(), selection);
    EXPECT_EQ(factory->toolset->mode(), Mode::area);
    // On the selection's screen (the right one), below it.
    EXPECT_EQ(factory->toolset->frame(), prect(1890, 335, 300, 40));
}

}}
}
