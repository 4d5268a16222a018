// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/Command/CommandTestSupport.hpp"

#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <QResizeEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using State = vistrel::ScreenRecordingSession::State;
using Mode = vistrel::ScreenSelection::Mode;

// The toolset over the fixture's session manager, fake screens and virtual time.
class ScreenSelectorToolset : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        Preferences::ui().disableRecordingShortcutTip->set(true);
    }
    void TearDown() override
    {
        toolset.reset();
        CommandFixture::TearDown();
    }

    ScreenSelectorToolsetViewController& panel()
    {
        if (!toolset) {
            toolset = construct<ScreenSelectorToolsetWindowController>();
            toolset->toolsetViewController()->setShortcutTipRun(tipRun);
            toolset->toolsetViewController()->setSessionManager(manager);
        }
        return *toolset->toolsetViewController();
    }

    // The lines of presses, without their level and time.
    std::vector<std::string> presses() const
    {
        std::vector<std::string> found;
        for (const auto& line : logLines()) {
            if (auto at = line.find("Pressed "); at != std::string::npos) {
                auto text = line.substr(at);
                while (!text.empty() && text.back() == '\n')
                    text.pop_back();
                found.push_back(text);
            }
        }
        return found;
    }

    static vistrel::ScreenSelection area(double x, double y, double width, double height, int screen = 0)
    {
        return vistrel::ScreenSelection::withGlobal(petrin::Rect::make(x, y, width, height), vistrel::Screen::screens()[screen]);
    }

    // A selecting session whose selector holds an area, ready to record.
    std::shared_ptr<vistrel::ScreenRecordingSession> selecting()
    {
        auto made = sessionIn(State::selecting);
        selector->select(petrin::Rect::make(100, 100, 400, 300), vistrel::Screen::screens()[0]);
        return made;
    }

    std::shared_ptr<ScreenSelectorToolsetWindowController> toolset;
    // Each test starts as a fresh run of the program would.
    std::shared_ptr<ShortcutTipRun> tipRun = ShortcutTipRun::make();
};

TEST_F(ScreenSelectorToolset, TheMaskIsASquareOfTwiceTheRadiusAndOneWithCapsOfTheRadius)
{
    auto const geometry = ScreenSelectorToolsetView::maskGeometry(10);
    EXPECT_EQ(geometry.image.size(), QSize(21, 21));
    EXPECT_EQ(geometry.capInsets, QMargins(10, 10, 10, 10));
    EXPECT_EQ(qAlpha(geometry.image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(geometry.image.pixel(20, 20)), 0);
    EXPECT_EQ(qAlpha(geometry.image.pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(geometry.image.pixel(10, 0)), 255);
    EXPECT_EQ(qAlpha(geometry.image.pixel(0, 10)), 255);

    auto const none = ScreenSelectorToolsetView::maskGeometry(0);
    EXPECT_EQ(none.image.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(none.image.pixel(0, 0)), 255);
}

TEST_F(ScreenSelectorToolset, TheStretchedMaskKeepsItsCornersRound)
{
    auto const mask = ScreenSelectorToolsetView::stretched(ScreenSelectorToolsetView::maskGeometry(10), QSize(300, 40));
    ASSERT_EQ(mask.size(), QSize(300, 40));
    for (auto const corner : { QPoint(0, 0), QPoint(299, 0), QPoint(0, 39), QPoint(299, 39) })
        EXPECT_EQ(qAlpha(mask.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(mask.pixel(150, 20)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(150, 0)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(10, 20)), 255);
    // The corner is the source's, pixel for pixel.
    auto const source = ScreenSelectorToolsetView::maskGeometry(10).image;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(qAlpha(mask.pixel(x, y)), qAlpha(source.pixel(x, y)));
}

TEST_F(ScreenSelectorToolset, ARadiusWriteAndAResizeRebuildTheMaskOnceEach)
{
    ScreenSelectorToolsetView view;
    EXPECT_EQ(view.cornerRadius(), 10);
    EXPECT_EQ(platform::ui::appearance(&view), platform::ui::Appearance::vibrantDark());
    EXPECT_EQ(view.blendingMode(), platform::ui::VisualEffectView::BlendingMode::behindWindow);
    view.resize(200, 40);
    int const before = view.maskBuilds();
    view.setCornerRadius(6);
    EXPECT_EQ(view.maskBuilds(), before + 1);
    view.resize(240, 40);
    QResizeEvent resize(QSize(240, 40), QSize(200, 40));
    QApplication::sendEvent(&view, &resize);
    EXPECT_EQ(view.maskBuilds(), before + 2);
    EXPECT_EQ(view.maskImage().size(), QSize(240, 40));
    EXPECT_EQ(qAlpha(view.maskImage().pixel(0, 0)), 0);
}

}}
}

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

TEST_F(ScreenSelectorToolset, TheInstructionShowsUntilSomethingIsSelected)
{
    auto& toolset = panel();
    const auto windowHotkey = QString::fromStdString(Preferences::hotkey().toggleWindowSelection->get()->description());
    const auto areaHotkey = QString::fromStdString(Preferences::hotkey().toggleAreaSelection->get()->description());

    toolset.setMode(Mode::area);
    EXPECT_FALSE(toolset.instructionView->isHidden());
    EXPECT_TRUE(toolset.buttonView->isHidden());
    EXPECT_TRUE(toolset.selectionAreaView->isHidden());
    EXPECT_TRUE(toolset.selectionWindowView->isHidden());
    EXPECT_EQ(toolset.instructionPrimaryLabel->stringValue(), "Area Selection");
    EXPECT_EQ(toolset.instructionSecondaryLabel->stringValue(), "Press " + windowHotkey + " to select a window instead");
    EXPECT_FALSE(toolset.instructionSecondaryLabel->isHidden());

    toolset.setMode(Mode::window);
    EXPECT_EQ(toolset.instructionPrimaryLabel->stringValue(), "Window Selection");
    EXPECT_EQ(toolset.instructionSecondaryLabel->stringValue(), "Press " + areaHotkey + " to select a area instead");

    toolset.setMode(std::nullopt);
    EXPECT_EQ(toolset.instructionPrimaryLabel->stringValue(), "☠️ Selection");
    EXPECT_TRUE(toolset.instructionSecondaryLabel->isHidden());

}

// The default hotkeys in Qt's words, and a hotkey the user removed (stored as 0)
// names no key at all; the same with and without an X server to read the layout from.
TEST_F(ScreenSelectorToolset, TheInstructionNamesTheHotkeyAsQtDoesOrDropsTheSentence)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    for (bool withServer : { false, true }) {
        if (withServer)
            setenv("DISPLAY", support::Xvfb::ensure().c_str(), 1);
        else
            unsetenv("DISPLAY");
        internal::Preferences::shared()->defaults()->set("Hotkey.ToggleSelection.Window",
            platform::foundation::PropertyList(Preferences::windowSelectionHotkey));
        auto& toolset = panel();
        toolset.setMode(Mode::area);
        EXPECT_EQ(toolset.instructionSecondaryLabel->stringValue(), "Press Ctrl+Shift+7 to select a window instead") << withServer;
        toolset.setMode(Mode::window);
        EXPECT_EQ(toolset.instructionSecondaryLabel->stringValue(), "Press Ctrl+Shift+6 to select a area instead") << withServer;

        internal::Preferences::shared()->defaults()->set("Hotkey.ToggleSelection.Window", platform::foundation::PropertyList(std::int64_t(0)));
        toolset.setMode(Mode::area);
        EXPECT_EQ(toolset.instructionPrimaryLabel->stringValue(), "Area Selection");
        EXPECT_TRUE(toolset.instructionSecondaryLabel->isHidden()) << withServer;
        EXPECT_FALSE(toolset.instructionSecondaryLabel->stringValue().contains("Press")) << withServer;
    }
    if (saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(ScreenSelectorToolset, AnAreaShowsItsOriginFromTheTopLeftOfItsScreen)
{
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    for (auto [selection, screen] : { std::pair { area(100, 300, 400, 200), 0 }, std::pair { area(1540, 300, 400, 200, 1), 1 } }) {
        toolset.setSelection(selection);
        EXPECT_TRUE(toolset.instructionView->isHidden());
        EXPECT_FALSE(toolset.selectionAreaView->isHidden());
        EXPECT_TRUE(toolset.selectionWindowView->isHidden());
        EXPECT_FALSE(toolset.buttonView->isHidden());
        EXPECT_EQ(toolset.selectionOriginTextField->text(), "@100,400") << "screen " << screen;
        EXPECT_EQ(toolset.selectionSizeTextField->text(), "400×200") << "screen " << screen;
    }
}

TEST_F(ScreenSelectorToolset, TypedOriginAndSizeAskTheSelectorForTheGlobalFrame)
{
    auto session = selecting();
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    toolset.setSelection(area(100, 300, 400, 200));
    toolset.selectionOriginTextField->setLocation(QPointF(0, 0));
    toolset.selectionSizeTextField->setSize(QSizeF(200, 100));
    toolset.handleSelectionOriginSizeTextFieldAction(toolset.selectionOriginTextField.get());
    ASSERT_TRUE(selector->selection());
    EXPECT_EQ(*selector->selection()->frame().global(), petrin::Rect::make(0, 800, 200, 100));

    // Without a selecting session the typed values stay where they are.
    session->cancel();
    toolset.selectionSizeTextField->setSize(QSizeF(300, 100));
    toolset.handleSelectionOriginSizeTextFieldAction(toolset.selectionSizeTextField.get());
    EXPECT_EQ(*selector->selection()->frame().global(), petrin::Rect::make(0, 800, 200, 100));
}

TEST_F(ScreenSelectorToolset, AWindowShowsItsOwnerOrAnEllipsis)
{
    auto& toolset = panel();
    toolset.setMode(Mode::window);
    vistrel::ScreenWindow window;
    window.owner.name = "Editor";
    window.frame = petrin::Rect::make(10, 10, 300, 200);
    toolset.setSelection(vistrel::ScreenSelection::withWindow(window, vistrel::Screen::screens()[0]));
    EXPECT_FALSE(toolset.selectionWindowView->isHidden());
    EXPECT_TRUE(toolset.selectionAreaView->isHidden());
    EXPECT_EQ(toolset.selectionNameTextField->text(), "Editor");
    window.owner.name.reset();
    toolset.setSelection(vistrel::ScreenSelection::withWindow(window, vistrel::Screen::screens()[0]));
    EXPECT_EQ(toolset.selectionNameTextField->text(), "…");
}

TEST_F(ScreenSelectorToolset, TheButtonsFollowTheSessionSlots)
{
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    toolset.setSelection(area(100, 300, 400, 200));

    auto session = selecting();
    toolset.update();
    EXPECT_EQ(toolset.startStopButton->title(), std::nullopt);
    EXPECT_TRUE(toolset.startStopButton->image().has_value());
    EXPECT_TRUE(toolset.preferenceButton->isEnabled());
    EXPECT_TRUE(toolset.helpButton->isEnabled());
    EXPECT_FALSE(toolset.hasTimer());

    // Counting from 3 s on the session's clock.
    session->setRecordingCountdown(3);
    session->record();
    ASSERT_EQ(session->state(), State::counting);
    EXPECT_TRUE(toolset.hasTimer());
    EXPECT_EQ(toolset.startStopButton->image(), std::nullopt);
    EXPECT_EQ(toolset.startStopButton->title(), "3");
    EXPECT_TRUE(toolset.preferenceButton->isEnabled());
    for (auto [step, expected] : { std::pair { 0.4, "3" }, std::pair { 0.2, "3" }, std::pair { 0.4, "2" }, std::pair { 1.0, "1" } }) {
        scheduler->advance(step);
        toolset.update();
        EXPECT_EQ(toolset.startStopButton->title(), QString::fromLatin1(expected));
    }
    // The timer refreshes the panel by itself.
    const int before = toolset.updates();
    EXPECT_TRUE(support::pumpUntil([&] { return toolset.updates() > before; }, 60s));

    scheduler->advance(1.0);
    ASSERT_EQ(session->state(), State::recording);
    EXPECT_FALSE(toolset.hasTimer()) << "the slot's change stops the timer";
    EXPECT_EQ(toolset.startStopButton->title(), std::nullopt);
    EXPECT_TRUE(toolset.startStopButton->image().has_value());
    EXPECT_FALSE(toolset.preferenceButton->isEnabled());
    EXPECT_FALSE(toolset.helpButton->isEnabled());
}

TEST_F(ScreenSelectorToolset, TheCountdownRoundsUpAndNeverReadsMinusZero)
{
    using ScreenSelectorToolsetViewController = tavro::ScreenSelectorToolsetViewController;
    const auto moment = std::chrono::steady_clock::time_point(10s);
    EXPECT_EQ(ScreenSelectorToolsetViewController::countdownText(moment, moment - 2500ms), "3");
    EXPECT_EQ(ScreenSelectorToolsetViewController::countdownText(moment, moment - 2s), "2");
    EXPECT_EQ(ScreenSelectorToolsetViewController::countdownText(moment, moment - 1ms), "1");
    EXPECT_EQ(ScreenSelectorToolsetViewController::countdownText(moment, moment), "0");
    EXPECT_EQ(ScreenSelectorToolsetViewController::countdownText(moment, moment + 100ms), "0");
    EXPECT_EQ(ScreenSelectorToolsetViewController::countdownText(moment, moment + 3s), "0");
}

TEST_F(ScreenSelectorToolset, AHiddenPanelNeitherRefreshesNorStartsATimer)
{
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    toolset.setSelection(area(100, 300, 400, 200));
    auto session = selecting();
    toolset.view()->hide();
    const int before = toolset.updates();
    session->setRecordingCountdown(3);
    session->record();
    ASSERT_EQ(session->state(), State::counting);
    scheduler->advance(3.5);
    ASSERT_EQ(session->state(), State::recording);
    EXPECT_EQ(toolset.updates(), before);
    EXPECT_FALSE(toolset.hasTimer());
}

TEST_F(ScreenSelectorToolset, StartStopAndCancelActOnTheSessionOfTheirSlot)
{
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    toolset.setSelection(area(100, 300, 400, 200));
    auto* startStop = toolset.startStopButton.get();
    auto* cancel = toolset.cancelButton.get();

    // Selecting, the tip switched off: recording at once.
    auto session = selecting();
    toolset.handleStartStopCancelButtonAction(startStop);
    EXPECT_EQ(session->state(), State::recording);
    // Recording: stop, never cancel.
    toolset.handleStartStopCancelButtonAction(startStop);
    EXPECT_EQ(session->state(), State::finishing);
    EXPECT_EQ(presses(), (std::vector<std::string> {
                             "Pressed start recording button in screen selector toolset view.",
                             "Pressed stop recording button in screen selector toolset view.",
                         }));

    // Counting: start/stop does nothing and logs nothing; cancel cancels.
    auto counting = sessionIn(State::counting);
    ASSERT_EQ(counting->state(), State::counting);
    toolset.handleStartStopCancelButtonAction(startStop);
    EXPECT_EQ(counting->state(), State::counting);
    EXPECT_EQ(presses().size(), 2u);
    toolset.handleStartStopCancelButtonAction(cancel);
    EXPECT_EQ(counting->state(), State::cancelled);

    for (auto state : { State::selecting, State::recording }) {
        auto other = state == State::selecting ? selecting() : sessionIn(state);
        ASSERT_EQ(other->state(), state);
        toolset.handleStartStopCancelButtonAction(cancel);
        EXPECT_EQ(other->state(), State::cancelled) << vistrel::ScreenRecordingSession::rawValue(state);
    }
    EXPECT_EQ(presses().size(), 5u);
    EXPECT_EQ(presses().back(), "Pressed cancel button in screen selector toolset view.");

    // Nothing in any slot: nothing happens, nothing is logged.
    toolset.handleStartStopCancelButtonAction(cancel);
    EXPECT_EQ(presses().size(), 5u);
}

TEST_F(ScreenSelectorToolset, TheFirstStartShowsTheTipAndRecordsWhenItCloses)
{
    Preferences::ui().disableRecordingShortcutTip->set(false);
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    toolset.setSelection(area(100, 300, 400, 200));

    // Cancelled while the tip shows: the tip goes, nothing records.
    auto first = selecting();
    toolset.handleStartStopCancelButtonAction(toolset.startStopButton.get());
    ASSERT_EQ(toolset.presentedViewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingShortcutTooltipViewController>(toolset.presentedViewControllers()[0]));
    EXPECT_EQ(first->state(), State::selecting);
    first->cancel();
    EXPECT_TRUE(support::pumpUntil([&] { return toolset.presentedViewControllers().empty(); }, 60s));
    support::EventLoop::processPending();
    EXPECT_EQ(first->state(), State::cancelled);

    // Shown and closed: recording starts then.
    tipRun->recordingTipDidShow = false;
    auto second = selecting();
    toolset.handleStartStopCancelButtonAction(toolset.startStopButton.get());
    ASSERT_EQ(toolset.presentedViewControllers().size(), 1u);
    auto tip = std::dynamic_pointer_cast<RecordingShortcutTooltipViewController>(toolset.presentedViewControllers()[0]);
    ASSERT_TRUE(tip);
    EXPECT_EQ(second->state(), State::selecting);
    tip->close(nullptr);
    tip.reset();
    EXPECT_TRUE(support::pumpUntil([&] { return second->state() == State::recording; }, 60s));
    second->stop();

    // The tip appeared in this run: the next start records at once.
    EXPECT_TRUE(tipRun->recordingTipDidShow);
    auto third = selecting();
    toolset.handleStartStopCancelButtonAction(toolset.startStopButton.get());
    EXPECT_EQ(third->state(), State::recording);
    EXPECT_TRUE(toolset.presentedViewControllers().empty());
    EXPECT_EQ(presses(), std::vector<std::string>(3, "Pressed start recording button in screen selector toolset view."));
}

TEST_F(ScreenSelectorToolset, HelpAndSettingsOpenTheirPopovers)
{
    auto& toolset = panel();
    toolset.setMode(Mode::area);
    toolset.setSelection(area(100, 300, 400, 200));
    toolset.handleHelpButtonAction(toolset.helpButton.get());
    ASSERT_EQ(toolset.presentedViewControllers().size(), 1u);
    auto help = std::dynamic_pointer_cast<HelpViewController>(toolset.presentedViewControllers()[0]);
    ASSERT_TRUE(help);
    const auto object = help->representedObject();
    auto* markdown = HelpViewController::markdownIn(object);
    ASSERT_TRUE(markdown);
    EXPECT_EQ(markdown->markdown(), Markdown(Markdown::Case::selector).markdown());
    EXPECT_EQ(presses(), std::vector<std::string> {"Pressed help button in screen selector toolset view."});
}

TEST_F(ScreenSelectorToolset, TheWindowControllerForwardsModeAndSelection)
{
    panel();
    vistrel::ScreenSelectorToolsetUI& ui = *toolset;
    ui.setMode(Mode::area);
    ui.setSelection(area(100, 300, 400, 200));
    EXPECT_EQ(toolset->toolsetViewController()->mode(), Mode::area);
    EXPECT_EQ(ui.selection(), area(100, 300, 400, 200));
    EXPECT_TRUE(toolset->toolsetWindow()->toolsetView());
    // One toolset window controller per construction, each with its own panel.
    auto other = construct<ScreenSelectorToolsetWindowController>();
    EXPECT_NE(other->toolsetViewController(), toolset->toolsetViewController());
}

TEST_F(ScreenSelectorToolset, TheRoundedShapeLeavesTheCornersOut)
{
    const auto rows = ScreenSelectorToolsetWindow::roundedShape(QSize(100, 40), 10);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_GT(rows.front().x(), 0);
    EXPECT_EQ(rows.front().y(), 0);
    EXPECT_EQ(rows[10], QRect(0, 10, 100, 20));
    EXPECT_EQ(rows.back().y(), 39);
    EXPECT_EQ(rows.front().x(), rows.back().x());
    EXPECT_EQ(rows.front().right(), 99 - rows.front().x());
    EXPECT_TRUE(ScreenSelectorToolsetWindow::roundedShape(QSize(), 10).empty());
}

}}
}
