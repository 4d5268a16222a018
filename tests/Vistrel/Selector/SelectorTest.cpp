// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Selector/Selector.hpp"

#include "Vistrel/FakeScreens.hpp"
#include "Vistrel/Selector/SelectorUIFixtures.hpp"

#include "Platform/Display/WindowServer.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"

#include <gtest/gtest.h>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using Mode = ScreenSelection::Mode;
using Axis = ScreenSelector::Axis;

petrin::Rect prect(double x, double y, double w, double h) { return petrin::Rect::make(x, y, w, h); }

class RememberingDelegate : public ScreenSelectorDelegate {
public:
    void screenSelectorStoreSelection(ScreenSelector&, std::optional<ScreenSelection> selection, std::optional<Mode> mode) override
    {
        ++stores;
        stored[mode ? int(*mode) : -1] = selection;
    }
    std::optional<ScreenSelection> screenSelectorRestoreSelection(ScreenSelector&, std::optional<Mode> mode) override
    {
        ++restores;
        auto it = stored.find(mode ? int(*mode) : -1);
        return it == stored.end() ? std::nullopt : it->second;
    }
    std::map<int, std::optional<ScreenSelection>> stored;
    int stores = 0;
    int restores = 0;
};

class SelectorTest : public FakeScreens {
protected:
    void SetUp() override
    {
        FakeScreens::SetUp();
        platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
        installTwo();
        factory = std::make_shared<TestFactory>();
        uiManager = ScreenSelectorUIManager::make(nullptr, factory);
        selector = ScreenSelector::make(uiManager);
        modes = selector->reactiveMode()->signal().observeValues([this](const std::optional<Mode>& mode) { sentModes.push_back(mode); });
        selections = selector->reactiveSelection()->signal().observeValues(
            [this](const std::optional<ScreenSelection>& selection) { sentSelections.push_back(selection); });
    }
    void TearDown() override
    {
        selector->setVisible(false);
        platform::display::WindowServer::setCurrent(nullptr);
        FakeScreens::TearDown();
    }
    ScreenPtr screen(std::size_t index) { return Screen::screens().at(index); }
    ScreenSelection window(double x, double y, double w, double h)
    {
        ScreenWindow entry;
        entry.id = 42;
        entry.frame = prect(x, y, w, h);
        return ScreenSelection::withWindow(entry, screen(0));
    }

    std::shared_ptr<TestFactory> factory;
    std::shared_ptr<ScreenSelectorUIManager> uiManager;
    std::shared_ptr<ScreenSelector> selector;
    platform::reactive::DisposablePtr modes;
    platform::reactive::DisposablePtr selections;
    std::vector<std::optional<Mode>> sentModes;
    std::vector<std::optional<ScreenSelection>> sentSelections;
};

TEST_F(SelectorTest, AFreshSelectorIsHiddenEnabledAndLeavesItsManagerLocked)
{
    EXPECT_FALSE(selector->isVisible());
    EXPECT_TRUE(selector->isEnabled());
    EXPECT_EQ(uiManager->selector(), selector);
    EXPECT_TRUE(uiManager->isLocked());
    EXPECT_FALSE(uiManager->isVisible());
}

TEST_F(SelectorTest, VisibilityAndEnablingDriveTheManager)
{
    selector->setMode(Mode::area);
    selector->setVisible(true);
    EXPECT_TRUE(uiManager->isVisible());
    EXPECT_FALSE(uiManager->isLocked());
    selector->setEnabled(false);
    EXPECT_TRUE(uiManager->isVisible());
    EXPECT_TRUE(uiManager->isLocked());
    selector->setVisible(false);
    EXPECT_FALSE(selector->isEnabled());
    EXPECT_FALSE(uiManager->isVisible());
    EXPECT_TRUE(uiManager->isLocked());
}

TEST_F(SelectorTest, ShowingWithoutDelegateClearsTheSelection)
{
    selector->setMode(Mode::area);
    selector->select(prect(10, 10, 100, 100), screen(0));
    selector->setVisible(true);
    EXPECT_FALSE(selector->selection());
}

TEST_F(SelectorTest, HidingHandsTheSelectionToTheDelegateAndShowingRestoresIt)
{
    auto delegate = std::make_shared<RememberingDelegate>();
    selector->setDelegate(delegate);
    selector->setMode(Mode::area);
    selector->setVisible(true);
    selector->select(prect(10, 20, 100, 50), screen(1));
    auto chosen = selector->selection();
    selector->setVisible(false);
    EXPECT_EQ(delegate->stores, 1);
    EXPECT_EQ(delegate->stored[int(Mode::area)], chosen);
    EXPECT_EQ(selector->selection(), chosen);
    selector->setSelection(std::nullopt);
    selector->setVisible(true);
    EXPECT_EQ(selector->selection(), chosen);
    EXPECT_TRUE(selector->isEnabled());
}

TEST_F(SelectorTest, UnchangedValuesCallAndSendNothing)
{
    auto delegate = std::make_shared<RememberingDelegate>();
    selector->setDelegate(delegate);
    selector->setMode(Mode::area);
    selector->select(prect(10, 20, 100, 50), screen(0));
    const auto restores = delegate->restores;
    const auto modesSent = sentModes.size();
    const auto selectionsSent = sentSelections.size();
    selector->setMode(Mode::area);
    selector->setSelection(selector->selection());
    selector->setEnabled(true);
    selector->setVisible(false);
    selector->setConfiguration(std::nullopt);
    EXPECT_EQ(delegate->restores, restores);
    EXPECT_EQ(delegate->stores, 0);
    EXPECT_EQ(sentModes.size(), modesSent);
    EXPECT_EQ(sentSelections.size(), selectionsSent);
}

TEST_F(SelectorTest, LeavingWindowModeKeepsTheWindowsRectangleAsAnArea)
{
    selector->setSelection(window(100, 200, 300, 150));
    EXPECT_EQ(selector->mode(), Mode::window);
    sentModes.clear();
    sentSelections.clear();
    selector->setMode(Mode::area);
    ASSERT_TRUE(selector->selection());
    EXPECT_EQ(selector->selection()->mode(), Mode::area);
    EXPECT_EQ(selector->selection()->frame().local(), prect(100, 200, 300, 150));
    EXPECT_EQ(selector->selection()->screen(), screen(0));
    // The new selection is sent before the new mode.
    EXPECT_EQ(sentSelections.size(), 1u);
    EXPECT_EQ(sentModes, std::vector<std::optional<Mode>>{Mode::area});
}

TEST_F(SelectorTest, EnteringWindowModeRestoresTheStoredWindowOrNone)
{
    selector->setMode(Mode::area);
    selector->select(prect(10, 20, 100, 50), screen(0));
    selector->setMode(Mode::window);
    EXPECT_FALSE(selector->selection());

    auto delegate = std::make_shared<RememberingDelegate>();
    delegate->stored[int(Mode::window)] = window(5, 5, 50, 50);
    selector->setDelegate(delegate);
    selector->setMode(Mode::area);
    selector->setMode(Mode::window);
    EXPECT_EQ(selector->selection(), window(5, 5, 50, 50));
}

TEST_F(SelectorTest, AWindowPickedInAreaModeIsKeptWhenTheModeSwitches)
{
    auto delegate = std::make_shared<RememberingDelegate>();
    delegate->stored[int(Mode::window)] = window(5, 5, 50, 50);
    selector->setDelegate(delegate);
    selector->setMode(Mode::area);
    selector->setSelection(window(100, 100, 200, 200));
    EXPECT_EQ(selector->mode(), Mode::window);
    EXPECT_EQ(selector->selection(), window(100, 100, 200, 200));
    EXPECT_EQ(sentSelections.back(), window(100, 100, 200, 200));
}

TEST_F(SelectorTest, AnAreaSetInWindowModeSwitchesToArea)
{
    selector->setMode(Mode::window);
    selector->select(prect(10, 20, 100, 50), screen(0));
    EXPECT_EQ(selector->mode(), Mode::area);
    EXPECT_EQ(selector->selection()->frame().local(), prect(10, 20, 100, 50));
}

TEST_F(SelectorTest, TheSignalCarriesTheConfigurationAndTheManagerGetsNone)
{
    selector->setMode(Mode::window);
    selector->setConfiguration(ScreenSelection::Configuration::shadow());
    selector->setSelection(window(100, 100, 200, 200));
    ASSERT_TRUE(uiManager->selection());
    EXPECT_FALSE(uiManager->selection()->configuration());
    EXPECT_EQ(sentSelections.back()->configuration(), ScreenSelection::Configuration::shadow());

    sentSelections.clear();
    selector->setConfiguration(std::nullopt);
    ASSERT_EQ(sentSelections.size(), 1u);
    EXPECT_FALSE(sentSelections[0]->configuration());
    EXPECT_FALSE(selector->selection()->configuration());
}

TEST_F(SelectorTest, SelectingAGlobalRectanglePicksTheScreenItOverlapsMost)
{
    selector->select(prect(1400, 100, 200, 100));
    ASSERT_TRUE(selector->selection());
    EXPECT_EQ(selector->selection()->screen(), screen(1));
    EXPECT_EQ(selector->selection()->frame().local(), prect(-40, 100, 200, 100));
    // Equal overlaps: the screen under the pointer.
    source->setPointerLocation(platform::graphics::Point{1500, 50});
    selector->select(prect(1340, 300, 200, 100));
    EXPECT_EQ(selector->selection()->screen(), screen(1));
    source->setPointerLocation(platform::graphics::Point{100, 50});
    selector->select(prect(1340, 400, 200, 100));
    EXPECT_EQ(selector->selection()->screen(), screen(0));
    auto before = selector->selection();
    selector->select(prect(5000, 5000, 10, 10));
    EXPECT_EQ(selector->selection(), before);
}

TEST_F(SelectorTest, MoveAndResizeInAreaMode)
{
    struct Case {
        const char* what;
        std::function<void(ScreenSelector&)> action;
        petrin::Rect expected;
    };
    const Case cases[] = {
        {"vertical move by 1", [](ScreenSelector& s) { s.move(Axis::vertical, 1); }, prect(100, 99, 200, 100)},
        {"horizontal move by -10", [](ScreenSelector& s) { s.move(Axis::horizontal, -10); }, prect(90, 100, 200, 100)},
        {"horizontal resize by 10 centred", [](ScreenSelector& s) { s.resize(Axis::horizontal, 10, true); }, prect(90, 100, 220, 100)},
        {"vertical resize by -1", [](ScreenSelector& s) { s.resize(Axis::vertical, -1, false); }, prect(100, 101, 200, 99)},
        {"horizontal resize by 5", [](ScreenSelector& s) { s.resize(Axis::horizontal, 5, false); }, prect(100, 100, 205, 100)},
        // Never below one point, around the edge or centre the resize keeps.
        {"shrunk past zero", [](ScreenSelector& s) { s.resize(Axis::horizontal, -500, false); }, prect(100, 100, 1, 100)},
        {"shrunk past zero, centred", [](ScreenSelector& s) { s.resize(Axis::horizontal, -500, true); }, prect(199.5, 100, 1, 100)},
        {"shrunk past zero vertically", [](ScreenSelector& s) { s.resize(Axis::vertical, -500, false); }, prect(100, 199, 200, 1)},
    };
    for (const auto& c : cases) {
        selector->setMode(Mode::area);
        selector->select(prect(100, 100, 200, 100), screen(0));
        c.action(*selector);
        EXPECT_EQ(selector->selection()->frame().local(), c.expected) << c.what;
    }
}

TEST_F(SelectorTest, MoveAndResizeDoNothingOutsideAreaMode)
{
    selector->setSelection(window(100, 100, 200, 200));
    auto before = selector->selection();
    selector->move(Axis::horizontal, 10);
    selector->resize(Axis::vertical, 10, true);
    EXPECT_EQ(selector->selection(), before);
}

}}
}
