// A run of the preference window in a process of its own, so that what it stores is
// read again by a second process, as after a restart of the application. It drives
// its own clicks and keys through XTest on $DISPLAY (a window manager runs there) and
// keeps its defaults under $XDG_CONFIG_HOME, both set by the test. Argument:
//   first   opens the window, types 12.5 into the export pane's frame rate, ticks the
//           general pane's watermark box, and closes the window through the manager
//   second  checks that the window opens on the general pane with the box ticked and
//           the export pane shows 12.5, then restores the export pane's defaults
//   shortcut-first   records Ctrl+Alt+K into the shortcut pane's area recorder
//   shortcut-second  starts the shortcut center as the launch does; Ctrl+Alt+K invokes
//                    the area shortcut; then restores the shortcut pane's defaults:
//                    the recorders show the defaults, Ctrl+Shift+6 invokes the area
//                    shortcut and Ctrl+Alt+K no longer does
//   show N [PNG]     opens the window on pane N (0 to 4) for a look at it on a display
//                    of one's own: with PNG, writes the whole screen there once the
//                    pane has settled and ends; without, stays until the window closes
// Exits 0 when every step went as expected; otherwise prints the failed step and
// exits 1.
#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/SegmentedControl.hpp"
#include "Platform/UI/TabViewController.hpp"
#include "Platform/UI/TextField.hpp"
#include "Support/EventLoop.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.Shortcut.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Export.hpp"
#include "Tavro/UI/View/Preference/View.Preference.General.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Shortcut.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Shortcut.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tavro;

// X keycodes (evdev + 8).
constexpr std::uint8_t keyOne = 10, keyTwo = 11, keyFive = 14, keySix = 15, keyPeriod = 60, keyTab = 23, keyControl = 37, keyA = 38, keyK = 45,
                       keyShift = 50, keyAlt = 64;
constexpr int shortcutSegment = 4;

bool failed = false;

bool check(bool condition, const char* step)
{
    if (!condition) {
        std::fprintf(stderr, "preference-program: %s\n", step);
        failed = true;
    }
    return condition;
}

void click(QWidget& widget, QPoint at)
{
    support::XvfbInput input;
    auto point = widget.mapToGlobal(at);
    input.movePointer(static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()));
    input.buttonPress(1);
    input.buttonRelease(1);
}

void click(QWidget& widget)
{
    click(widget, widget.rect().center());
}

std::shared_ptr<PreferenceTabViewController> tabsOf(PreferenceWindowController& controller)
{
    return std::dynamic_pointer_cast<PreferenceTabViewController>(controller.window()->contentViewController());
}

template<class Pane>
std::shared_ptr<Pane> paneAt(PreferenceTabViewController& tabs, int index)
{
    return std::dynamic_pointer_cast<Pane>(tabs.tabViewItems()[static_cast<size_t>(index)]->viewController());
}

// A click on the segment, then the pane selected, the fade and the window's resize over.
bool select(PreferenceWindowController& controller, int segment)
{
    auto tabs = tabsOf(controller);
    auto window = controller.window();
    click(*controller.segmentedControl->segmentButton(segment));
    if (!support::pumpUntil([&] { return tabs->selectedTabViewItemIndex() == segment; }, 60s))
        return false;
    auto* view = tabs->tabViewItems()[static_cast<size_t>(segment)]->viewController()->view();
    bool const settled = support::pumpUntil(
        [&] {
            for (const auto& item : tabs->tabViewItems()) {
                if (AnimationContext::isAnimating(item->viewController()->view(), "alphaValue"))
                    return false;
            }
            return view->isVisible() && !window->findChild<QPropertyAnimation*>();
        },
        10s);
    support::XvfbInput().sync();
    support::EventLoop::processPending();
    return settled;
}

std::shared_ptr<PreferenceWindowController> open()
{
    auto controller = construct<PreferenceWindowController>();
    controller->showWindow(nullptr);
    auto window = controller->window();
    check(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed() && window->isActiveWindow(); }, 60s),
        "the window shows and is active");
    support::EventLoop::processPending();
    return controller;
}

int first()
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    if (!check(select(*controller, 2), "the export pane is selected"))
        return 1;
    auto exportPane = paneAt<ExportPreferenceViewController>(*tabs, 2);
    if (!check(exportPane != nullptr, "the export pane's controller"))
        return 1;
    auto* field = exportPane->frameRateSetting->textField();
    click(*field);
    check(support::pumpUntil([&] { return field->hasFocus(); }, 60s), "the frame-rate field takes the focus");
    support::XvfbInput input;
    input.chord({ keyControl, keyA });
    for (auto key : { keyOne, keyTwo, keyPeriod, keyFive }) {
        input.press(key);
        input.release(key);
    }
    input.press(keyTab);
    input.release(keyTab);
    check(support::pumpUntil([&] { return !field->hasFocus(); }, 60s), "Tab ends the edit");

    if (!check(select(*controller, 0), "the general pane is selected"))
        return 1;
    auto generalPane = paneAt<GeneralPreferenceViewController>(*tabs, 0);
    if (!check(generalPane != nullptr, "the general pane's controller"))
        return 1;
    auto* watermark = &generalPane->showWatermarkSetting.need();
    click(*watermark, QPoint(8, watermark->height() / 2));
    check(support::pumpUntil([&] { return watermark->isChecked(); }, 60s), "the watermark box is ticked");

    auto window = controller->window();
    support::XvfbInput().closeThroughWindowManager(static_cast<xcb_window_t>(window->winId()));
    check(support::pumpUntil([&] { return !window->isVisible(); }, 60s), "the window manager's close closes the window");
    return 0;
}

int second()
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    check(tabs->selectedTabViewItemIndex() == 0, "the window opens on the general pane");
    auto generalPane = paneAt<GeneralPreferenceViewController>(*tabs, 0);
    if (!check(generalPane != nullptr, "the general pane's controller"))
        return 1;
    check(generalPane->showWatermarkSetting->isChecked(), "the watermark box is ticked");
    auto exportPane = paneAt<ExportPreferenceViewController>(*tabs, 2);
    if (!check(exportPane != nullptr, "the export pane's controller"))
        return 1;
    exportPane->view();
    check(exportPane->frameRateSetting->textField()->text() == "12.5", "the export pane shows 12.5");
    if (!check(select(*controller, 2), "the export pane is selected"))
        return 1;
    auto* restore = exportPane->view()->findChild<platform::ui::Button*>(QStringLiteral("restore"));
    if (!check(restore != nullptr, "the export pane's restore button"))
        return 1;
    click(*restore);
    check(support::pumpUntil([&] { return exportPane->frameRateSetting->textField()->text() == "17.5"; }, 60s), "restore shows 17.5");
    controller->close();
    return 0;
}

int shortcutFirst()
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    if (!check(select(*controller, shortcutSegment), "the shortcut pane is selected"))
        return 1;
    auto pane = paneAt<ShortcutPreferenceViewController>(*tabs, shortcutSegment);
    if (!check(pane != nullptr, "the shortcut pane's controller"))
        return 1;
    auto& area = pane->toggleAreaSelectionSetting.need();
    click(area);
    if (!check(support::pumpUntil([&] { return area.isRecording(); }, 60s), "a click on the area recorder records"))
        return 1;
    support::XvfbInput().chord({ keyControl, keyAlt, keyK });
    check(support::pumpUntil([&] { return !area.isRecording(); }, 60s), "Ctrl+Alt+K ends the recording");
    check(Preferences::hotkey().toggleAreaSelection->get() == Shortcut::toggleAreaSelection()->hotkey(), "the area shortcut stores its new hotkey");

    auto window = controller->window();
    support::XvfbInput().closeThroughWindowManager(static_cast<xcb_window_t>(window->winId()));
    check(support::pumpUntil([&] { return !window->isVisible(); }, 60s), "the window manager's close closes the window");
    return 0;
}

// The hotkeys of the center's will-invoke notifications about the area shortcut, and
// the count of those about others.
class AreaInvocations {
public:
    explicit AreaInvocations(const std::shared_ptr<harkline::ShortcutCenter>& center)
    {
        m_token = platform::foundation::NotificationCenter::defaultCenter().addObserver(harkline::ShortcutCenter::willInvokeShortcutNotification, center,
            nullptr, [this](const platform::foundation::Notification& notification) {
                auto found = notification.userInfo.find(harkline::ShortcutCenter::shortcutUserInfo);
                if (found == notification.userInfo.end())
                    return;
                auto hotkey = notification.userInfo.find(harkline::ShortcutCenter::hotkeyUserInfo);
                auto* shortcut = std::any_cast<std::shared_ptr<harkline::Shortcut>>(&found->second);
                auto* pressed = hotkey == notification.userInfo.end() ? nullptr : std::any_cast<harkline::KeyboardHotkey>(&hotkey->second);
                if (shortcut && pressed && *shortcut == std::static_pointer_cast<harkline::Shortcut>(Shortcut::toggleAreaSelection()))
                    area.push_back(*pressed);
                else
                    ++others;
            });
    }
    ~AreaInvocations() { platform::foundation::NotificationCenter::defaultCenter().removeObserver(m_token); }

    std::vector<harkline::KeyboardHotkey> area;
    int others = 0;

private:
    platform::foundation::NotificationCenter::Token m_token;
};

int shortcutSecond()
{
    // A press runs the recording command: it stops at the output folder, with no window.
    auto environment = std::make_shared<RecordingEnvironment>(*RecordingEnvironment::standard());
    environment->canOutput = [](bool) { return false; };
    auto center = harkline::ShortcutCenter::defaultInstance();
    startShortcutCenter(center, environment);
    AreaInvocations invocations(center);
    support::XvfbInput input;
    input.chord({ keyControl, keyAlt, keyK });
    check(support::pumpUntil([&] { return invocations.area.size() == 1; }, 60s), "Ctrl+Alt+K invokes the area shortcut");
    auto const recorded = Shortcut::toggleAreaSelection()->hotkey();
    check(recorded && invocations.area.size() == 1 && invocations.area[0] == *recorded, "with the hotkey the first run stored");

    auto controller = open();
    auto tabs = tabsOf(*controller);
    if (!check(select(*controller, shortcutSegment), "the shortcut pane is selected"))
        return 1;
    auto pane = paneAt<ShortcutPreferenceViewController>(*tabs, shortcutSegment);
    if (!check(pane != nullptr, "the shortcut pane's controller"))
        return 1;
    auto* restore = pane->view()->findChild<platform::ui::Button*>(QStringLiteral("restore"));
    if (!check(restore != nullptr, "the shortcut pane's restore button"))
        return 1;
    click(*restore);
    auto const areaDefault = harkline::KeyboardHotkey(Preferences::areaSelectionHotkey);
    check(support::pumpUntil([&] { return pane->toggleAreaSelectionSetting->value() == areaDefault; }, 60s), "the area recorder shows its default");
    check(pane->toggleWindowSelectionSetting->value() == harkline::KeyboardHotkey(Preferences::windowSelectionHotkey), "the window recorder shows its default");
    check(pane->stopRecordingSetting->value() == harkline::KeyboardHotkey(Preferences::stopRecordingHotkey), "the stop recorder shows its default");
    controller->close();
    support::EventLoop::processPending();

    // The old hotkey first: once the default's press is seen, the old one's was
    // handled before it.
    input.chord({ keyControl, keyAlt, keyK });
    input.chord({ keyControl, keyShift, keySix });
    check(support::pumpUntil([&] { return std::find(invocations.area.begin(), invocations.area.end(), areaDefault) != invocations.area.end(); }, 60s),
        "Ctrl+Shift+6 invokes the area shortcut");
    check(invocations.area.size() == 2 && invocations.others == 0, "Ctrl+Alt+K no longer invokes a shortcut");
    return 0;
}

int show(int pane, const char* screenshot)
{
    auto controller = open();
    if (!check(select(*controller, pane), "the pane is selected"))
        return 1;
    auto window = controller->window();
    if (screenshot) {
        // The frame the window manager draws (and a compositor's shadow) included.
        support::XvfbInput().sync();
        support::EventLoop::processPending();
        return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(screenshot), "PNG") ? 0 : 1;
    }
    while (window->isVisible())
        support::pumpUntil([&] { return !window->isVisible(); }, 3600s);
    return 0;
}

}

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "show") {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        QApplication application(argc, argv);
        registerResources();
        registerStoryboards();
        return show(std::atoi(argv[2]), argc == 4 ? argv[3] : nullptr);
    }
    if (argc != 2) {
        std::fputs("usage: preference-program first|second|shortcut-first|shortcut-second|show N [PNG]\n", stderr);
        return 2;
    }
    std::string const step = argv[1];
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(argc, argv);
    registerResources();
    registerStoryboards();
    int status = step == "first"      ? first()
        : step == "second"            ? second()
        : step == "shortcut-first"    ? shortcutFirst()
        : step == "shortcut-second"   ? shortcutSecond()
                                      : 2;
    support::EventLoop::processPending();
    platform::foundation::UserDefaults::standard()->synchronize();
    return failed ? 1 : status;
}
