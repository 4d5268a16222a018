// The capture and shortcut panes of the preference window on a real X server (Xvfb
// with openbox): the permission rows and their polling, the presses of their buttons,
// the capture defaults, and the three recorders over the application's shortcuts.
#include "Tavro/UI/View/Preference/View.Preference.Capture.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Shortcut.hpp"

#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Timer.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/TabViewController.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Support/LogCollector.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Application/Application.Shortcut.hpp"
#include "Tavro/Command/Command.RecordingEnvironment.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Shortcut.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "Tavro/UI/View/View.Permission.hpp"
#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"
#include "PreferencePaneFixture.hpp"

#include <QLabel>
#include <QPropertyAnimation>

#include <atomic>
#include <limits>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

constexpr double infinity = std::numeric_limits<double>::infinity();

// X keycodes (evdev + 8).
constexpr std::uint8_t keySix = 15, keyK = 45, keyControl = 37, keyShift = 50, keyAlt = 64;

bool shows(const QLabel& status, const QPixmap& image)
{
    return status.pixmap().cacheKey() == image.cacheKey();
}

// The panes made after `answer` read the permissions the test says, each read
// counted; without it they read the real desktop.
class CapturePreferencePane : public PreferencePaneFixture {
protected:
    void answer(bool screen, bool keyboard)
    {
        canCapture = screen;
        canControl = keyboard;
        answered = true;
    }

    Permissions permissions()
    {
        return {
            [this] {
                ++screenReads;
                return canCapture.load();
            },
            [this] {
                ++keyboardReads;
                return canControl.load();
            },
            [this] { return requestCount.load(); },
        };
    }

    // The pane with its model over the test's answers, when there are some: loaded
    // first, so its own model is made before the test's replaces it.
    void answerIn(CapturePreferenceViewController& pane)
    {
        if (!answered)
            return;
        pane.view();
        pane.setModel(CapturePreferenceViewModel::make(permissions()));
    }

    std::shared_ptr<CapturePreferenceViewController> capturePane()
    {
        auto made = pane<CapturePreferenceViewController>("CapturePreferenceViewController");
        if (made)
            answerIn(*made);
        return made;
    }

    std::atomic<bool> canCapture = true;
    std::atomic<bool> canControl = true;
    std::atomic<int> screenReads = 0;
    std::atomic<int> keyboardReads = 0;
    std::atomic<std::int64_t> requestCount = 0;
    bool answered = false;
};

TEST_F(CapturePreferencePane, OnX11BothRowsShowGrantedWithoutButtons)
{
    auto controller = capturePane();
    ASSERT_TRUE(controller);
    auto window = show(controller);
    EXPECT_TRUE(vistrel::ScreenUtility::canCapture()) << "an X11 server";
    EXPECT_TRUE(vistrel::AccessibilityUtility::canControl()) << "Xvfb offers XInput 2";
    EXPECT_TRUE(shows(controller->authorizationScreenRecordingStatus.need(), statusImageOn()));
    EXPECT_TRUE(shows(controller->authorizationAccessibilityControlStatus.need(), statusImageOn()));
    // Nothing to grant and no settings to open on this desktop: no button that would do nothing.
    EXPECT_FALSE(controller->authorizeScreenRecordingButton->isVisible());
    EXPECT_FALSE(controller->authorizeAccessibilityControlButton->isVisible());
    EXPECT_FALSE(support::writeScreenshot(*window, "capture-x11").isEmpty());
}

TEST_F(CapturePreferencePane, ThePressesAskAndTheSecondAndEveryThirdScreenRequestShowsTheProblemSheet)
{
    answer(false, true);
    auto controller = capturePane();
    ASSERT_TRUE(controller);
    auto window = show(controller);
    auto& screen = controller->authorizeScreenRecordingButton.need();
    EXPECT_EQ(screen.title(), "Enable Screen Recording");
    EXPECT_TRUE(screen.isEnabled());
    EXPECT_TRUE(shows(controller->authorizationScreenRecordingStatus.need(), statusImageOff()));
    EXPECT_FALSE(support::writeScreenshot(*window, "capture-denied").isEmpty());

    struct Case {
        bool granted;
        std::int64_t count;
        bool sheet;
    };
    for (const auto& test : { Case { false, 2, true }, Case { false, 3, false }, Case { false, 4, false }, Case { false, 5, true } }) {
        SCOPED_TRACE(std::to_string(test.count) + (test.granted ? " granted" : " refused"));
        canCapture = test.granted;
        requestCount = test.count;
        bool clicked = false;
        auto connection = QObject::connect(&screen, &QPushButton::clicked, [&] { clicked = true; });
        click(screen);
        ASSERT_TRUE(support::pumpUntil([&] { return clicked; }, 60s));
        QObject::disconnect(connection);
        EXPECT_EQ(vistrel::ScreenUtility::captureAccessRequestCount(), 0) << "an X11 request asks nothing";
        if (test.sheet) {
            ASSERT_TRUE(support::pumpUntil([&] { return window->attachedSheet() != nullptr; }, 60s));
            auto presented = controller->presentedViewControllers();
            ASSERT_EQ(presented.size(), 1u);
            EXPECT_TRUE(std::dynamic_pointer_cast<RecordingPermissionProblemViewController>(presented[0]));
            ASSERT_TRUE(support::waitUntilExposed(*window->attachedSheet()));
            controller->dismiss(presented[0]);
            ASSERT_TRUE(support::pumpUntil([&] { return window->attachedSheet() == nullptr; }, 60s));
        } else {
            support::EventLoop::processPending();
            EXPECT_EQ(window->attachedSheet(), nullptr);
            EXPECT_TRUE(controller->presentedViewControllers().empty());
        }
    }
    // Granted in the meantime: the next poll shows the row granted, without its button.
    canCapture = true;
    EXPECT_TRUE(support::pumpUntil([&] { return !screen.isVisible(); }, 60s));
    EXPECT_TRUE(shows(controller->authorizationScreenRecordingStatus.need(), statusImageOn()));
}

// The whole preference window: the pane polls only while it is the selected tab.
TEST_F(CapturePreferencePane, ThePollingFollowsTheAnswersWhileThePaneShowsAndStopsOnAnotherTab)
{
    answer(true, false);
    Preferences::ui().lastPreferenceTab->set(std::string("capture"));
    auto controller = construct<PreferenceWindowController>();
    auto window = controller->window();
    auto tabs = std::dynamic_pointer_cast<PreferenceTabViewController>(window->contentViewController());
    ASSERT_TRUE(tabs);
    auto capture = std::dynamic_pointer_cast<CapturePreferenceViewController>(tabs->tabViewItems()[1]->viewController());
    ASSERT_TRUE(capture);
    answerIn(*capture);
    controller->showWindow(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    ASSERT_EQ(tabs->selectedTabViewItemIndex(), 1);
    auto& button = capture->authorizeAccessibilityControlButton.need();
    auto& status = capture->authorizationAccessibilityControlStatus.need();
    ASSERT_TRUE(support::pumpUntil([&] { return capture->updateAuthorizationStatusTimer != nullptr; }, 60s));
    EXPECT_EQ(button.title(), "Enable Accessibility");
    EXPECT_TRUE(shows(status, statusImageOff()));

    // Granted while the pane shows: the next poll turns the row.
    canControl = true;
    ASSERT_TRUE(support::pumpUntil([&] { return button.title() == "Disable Accessibility"; }, 60s));
    EXPECT_TRUE(shows(status, statusImageOn()));

    // Another tab: no reads at all.
    tabs->setSelectedTabViewItemIndex(0);
    ASSERT_TRUE(support::pumpUntil([&] { return !capture->view()->isVisible(); }, 60s));
    support::EventLoop::processPending();
    int const readsAway = keyboardReads;
    // The poll has stopped: no timer is left to read again.
    auto const& poll = capture->updateAuthorizationStatusTimer;
    EXPECT_TRUE(!poll || !poll->isValid()) << "no polling while another pane shows";
    ASSERT_TRUE(support::drainDelayedMainQueue());
    EXPECT_EQ(keyboardReads, readsAway);

    // Back: read once before the pane is painted, then polled again.
    canControl = false;
    QString titleWhenPainted;
    struct PaintWatch final : QObject {
        QString* seen;
        platform::ui::Button* button;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && seen->isEmpty())
                *seen = button->title();
            return false;
        }
    } watch;
    watch.seen = &titleWhenPainted;
    watch.button = &button;
    button.installEventFilter(&watch);
    tabs->setSelectedTabViewItemIndex(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !titleWhenPainted.isEmpty(); }, 60s));
    EXPECT_EQ(titleWhenPainted, "Enable Accessibility") << "right in the first frame";
    EXPECT_GT(keyboardReads, readsAway);
    int const readsBack = keyboardReads;
    ASSERT_TRUE(support::pumpUntil([&] { return keyboardReads > readsBack + 1; }, 60s)) << "polling resumes";
    button.removeEventFilter(&watch);
    controller->close();
}

TEST_F(CapturePreferencePane, TheNumbersRefuseWhatTheSelectorRefusesAndRestoreClearsTheSeven)
{
    auto const& capture = Preferences::capture();
    auto controller = capturePane();
    ASSERT_TRUE(controller);
    auto window = show(controller);
    auto& countdown = controller->countdownSetting.need();
    auto& duration = controller->captureDurationSetting.need();
    struct Row {
        NumericSetting& setting;
        std::shared_ptr<sturdel::MutableDefaulting<double>> stored;
        QString typed;
        std::optional<double> accepted; // none: refused with a beep, nothing stored
    };
    // The field stores every accepted number as it is typed: "11" passes "1" on its
    // way, taken here just before, so only the refusal of 11 can change anything.
    const std::vector<Row> rows {
        { duration, capture.duration, "0.5", std::nullopt },
        { duration, capture.duration, "1", 1 },
        { countdown, capture.countdown, "1", 1 },
        { countdown, capture.countdown, "11", std::nullopt },
        { countdown, capture.countdown, "10", 10 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting.objectName().toStdString() + " " + row.typed.toStdString());
        auto const before = row.stored->unwrapped();
        int const beepsBefore = beeps;
        type(row.setting, row.typed);
        if (row.accepted) {
            EXPECT_EQ(row.stored->unwrapped(), row.accepted);
            EXPECT_EQ(beeps, beepsBefore);
        } else {
            EXPECT_EQ(row.stored->unwrapped(), before);
            EXPECT_EQ(beeps, beepsBefore + 1);
        }
    }
    EXPECT_EQ(stored("Capture.Duration"), "1.0");
    EXPECT_EQ(stored("Capture.Countdown"), "10.0");

    // A double click on the one caption resets the five switches, not the numbers.
    capture.cursor->set(false);
    capture.mouseInteractions->set(false);
    capture.keyboardInteractions->set(false);
    capture.desktopBackground->set(true);
    capture.windowShadow->set(true);
    EXPECT_EQ(controller->captureWindowShadowSetting->value(), true);
    auto& label = controller->captureLabel.need();
    {
        support::XvfbInput input;
        auto centre = label.mapToGlobal(label.rect().center());
        input.movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
        input.doubleClick(1);
    }
    ASSERT_TRUE(support::pumpUntil([&] { return !capture.cursor->unwrapped(); }, 60s));
    for (const char* key : { "Capture.Cursor", "Capture.Interaction.Mouse", "Capture.Interaction.Keyboard", "Capture.DesktopBackground", "Capture.WindowShadow" })
        EXPECT_EQ(stored(key), "None") << key;
    EXPECT_EQ(stored("Capture.Countdown"), "10.0");
    EXPECT_EQ(stored("Capture.Duration"), "1.0");

    capture.cursor->set(false);
    capture.desktopBackground->set(true);
    clickButton(*controller->view(), "restore");
    for (const char* key : { "Capture.Cursor", "Capture.Interaction.Mouse", "Capture.Interaction.Keyboard", "Capture.DesktopBackground", "Capture.WindowShadow",
             "Capture.Countdown", "Capture.Duration" })
        EXPECT_EQ(stored(key), "None") << key;
    EXPECT_EQ(controller->captureCursorSetting->value(), true);
    EXPECT_EQ(controller->captureMouseInteractionsSetting->value(), true);
    EXPECT_EQ(controller->captureKeyboardInteractionsSetting->value(), true);
    EXPECT_EQ(controller->captureDesktopBackgroundSetting->value(), false);
    EXPECT_EQ(controller->captureWindowShadowSetting->value(), false);
    EXPECT_EQ(countdown.value(), 0);
    EXPECT_EQ(duration.value(), infinity);
}

// As it appears the capture pane leaves a focused field its focus; the shortcut pane,
// like the other panes, leaves no control focused.
TEST_F(CapturePreferencePane, AppearingKeepsTheFocusHereAndTheShortcutPaneClearsIt)
{
    struct Case {
        const char* scene;
        bool keeps;
    };
    for (const auto& test : { Case { "CapturePreferenceViewController", true }, Case { "ShortcutPreferenceViewController", false } }) {
        SCOPED_TRACE(test.scene);
        auto controller = pane<platform::ui::ViewController>(test.scene);
        ASSERT_TRUE(controller);
        QWidget* focused = nullptr;
        if (auto capture = std::dynamic_pointer_cast<CapturePreferenceViewController>(controller))
            focused = capture->countdownSetting->textField();
        else if (auto shortcut = std::dynamic_pointer_cast<ShortcutPreferenceViewController>(controller))
            focused = &shortcut->toggleAreaSelectionSetting.need();
        ASSERT_NE(focused, nullptr);
        auto window = show(controller);
        focused->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(support::pumpUntil([&] { return focused->hasFocus(); }, 60s));
        // The pane disappears and appears again (as a tab does) with the field focused
        // all along.
        platform::ui::AppearanceHooks::disappear(controller.get(), [] { });
        platform::ui::AppearanceHooks::appear(controller.get(), [] { });
        if (test.keeps)
            EXPECT_TRUE(focused->hasFocus());
        else
            EXPECT_TRUE(support::pumpUntil([&] { return !focused->hasFocus() && window->focusWidget() == nullptr; }, 60s));
        // Whatever the window's activation does next, the verdict stays.
        support::XvfbInput().sync();
        support::EventLoop::processPending();
        EXPECT_EQ(focused->hasFocus(), test.keeps);
        window->close();
        support::EventLoop::processPending();
    }
}

TEST_F(CapturePreferencePane, TheHelpShowsThePanesTextThenTheTips)
{
    struct Case {
        const char* scene;
        Markdown::Case text;
    };
    for (const auto& test : { Case { "CapturePreferenceViewController", Markdown::Case::preferenceCapture },
             Case { "ShortcutPreferenceViewController", Markdown::Case::preferenceShortcut } }) {
        SCOPED_TRACE(test.scene);
        auto controller = pane<platform::ui::ViewController>(test.scene);
        ASSERT_TRUE(controller);
        auto window = show(controller);
        clickButton(*controller->view(), "help");
        std::shared_ptr<HelpViewController> help;
        ASSERT_TRUE(support::pumpUntil(
            [&] {
                auto presented = controller->presentedViewControllers();
                help = presented.empty() ? nullptr : std::dynamic_pointer_cast<HelpViewController>(presented[0]);
                return help != nullptr;
            }, 60s));
        auto* markdown = HelpViewController::markdownIn(help->representedObject());
        ASSERT_TRUE(markdown);
        const MarkdownSet expected({ std::make_shared<const Markdown>(test.text), std::make_shared<const Markdown>(Markdown::Case::preferenceTips) });
        EXPECT_EQ(markdown->markdown(), expected.markdown());
        ASSERT_TRUE(support::waitUntilExposed(*help->view()));
        controller->dismiss(help);
        window->close();
        support::EventLoop::processPending();
    }
}

// MARK: - Shortcut

using ShortcutPreferencePane = PreferencePaneFixture;

harkline::KeyboardHotkey hotkey(std::int64_t stored)
{
    return harkline::KeyboardHotkey(stored);
}

TEST_F(ShortcutPreferencePane, TheRecordersFollowTheStoreAndRestoreRemovesTheThreeKeys)
{
    auto controller = pane<ShortcutPreferenceViewController>("ShortcutPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    auto& area = controller->toggleAreaSelectionSetting.need();
    auto& selection = controller->toggleWindowSelectionSetting.need();
    auto& stop = controller->stopRecordingSetting.need();
    EXPECT_EQ(area.shortcut(), Shortcut::toggleAreaSelection());
    EXPECT_EQ(selection.shortcut(), Shortcut::toggleWindowSelection());
    EXPECT_EQ(stop.shortcut(), Shortcut::stopRecording());
    QString const areaDefaultTitle = area.text();
    QString const stopDefaultTitle = stop.text();
    EXPECT_EQ(area.value(), hotkey(Preferences::areaSelectionHotkey));

    // Written elsewhere while the pane shows: the recorder follows at once.
    auto const chosen = hotkey(40 | 768 << 16);
    Preferences::hotkey().toggleAreaSelection->set(chosen);
    ASSERT_TRUE(support::pumpUntil([&] { return area.value() == chosen; }, 60s));
    EXPECT_NE(area.text(), areaDefaultTitle);
    // Cleared in a recorder: stored as 0, no hotkey.
    Shortcut::stopRecording()->setHotkey(std::nullopt);
    ASSERT_TRUE(support::pumpUntil([&] { return stop.value() == std::nullopt; }, 60s));
    EXPECT_EQ(stored("Hotkey.StopRecording"), "0");
    Preferences::hotkey().toggleWindowSelection->set(hotkey(41 | 768 << 16));

    clickButton(*controller->view(), "restore");
    for (const char* key : { "Hotkey.ToggleSelection.Area", "Hotkey.ToggleSelection.Window", "Hotkey.StopRecording" })
        EXPECT_EQ(stored(key), "None") << key;
    ASSERT_TRUE(support::pumpUntil([&] { return area.value() == hotkey(Preferences::areaSelectionHotkey) && stop.value() == hotkey(Preferences::stopRecordingHotkey); }, 60s));
    EXPECT_EQ(selection.value(), hotkey(Preferences::windowSelectionHotkey));
    EXPECT_EQ(area.text(), areaDefaultTitle);
    EXPECT_EQ(stop.text(), stopDefaultTitle);
    EXPECT_EQ(Shortcut::toggleAreaSelection()->hotkey(), hotkey(Preferences::areaSelectionHotkey));

    // Nothing changed: restoring again leaves the defaults and the keys absent.
    clickButton(*controller->view(), "restore");
    EXPECT_EQ(stored("Hotkey.ToggleSelection.Area"), "None");
    EXPECT_EQ(area.value(), hotkey(Preferences::areaSelectionHotkey));
    EXPECT_FALSE(support::writeScreenshot(*window, "shortcut").isEmpty());
}

TEST_F(ShortcutPreferencePane, RecordingAHotkeyAnotherShortcutUsesBeepsAndRecordingGoesOn)
{
    startShortcutCenter(harkline::ShortcutCenter::defaultInstance(), RecordingEnvironment::standard());
    // The toggles now hold their hotkeys on this display: they let them go at the end,
    // or a later test's second program could not take them.
    struct Disable {
        ~Disable()
        {
            Shortcut::toggleAreaSelection()->setEnabled(false);
            Shortcut::toggleWindowSelection()->setEnabled(false);
        }
    } const disable;
    auto controller = pane<ShortcutPreferenceViewController>("ShortcutPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    auto& selection = controller->toggleWindowSelectionSetting.need();
    click(selection);
    ASSERT_TRUE(support::pumpUntil([&] { return selection.isRecording(); }, 60s));
    EXPECT_FALSE(support::writeScreenshot(*window, "shortcut-recording").isEmpty());
    // The area selection's default, Ctrl+Shift+6.
    int const beepsBefore = beeps;
    support::XvfbInput().chord({ keyControl, keyShift, keySix });
    ASSERT_TRUE(support::pumpUntil([&] { return beeps > beepsBefore; }, 60s));
    EXPECT_EQ(beeps, beepsBefore + 1);
    EXPECT_TRUE(selection.isRecording());
    EXPECT_EQ(selection.value(), hotkey(Preferences::windowSelectionHotkey));
    EXPECT_EQ(stored("Hotkey.ToggleSelection.Window"), "None");

    // A free one is taken and stored.
    support::XvfbInput().chord({ keyControl, keyAlt, keyK });
    ASSERT_TRUE(support::pumpUntil([&] { return !selection.isRecording(); }, 60s));
    EXPECT_NE(selection.value(), hotkey(Preferences::windowSelectionHotkey));
    EXPECT_NE(stored("Hotkey.ToggleSelection.Window"), "None");
}

}}
}
