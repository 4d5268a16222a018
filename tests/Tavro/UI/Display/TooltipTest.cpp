#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Links.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <optional>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::foundation::PropertyList;
using platform::ui::Popover;
using platform::ui::SystemColor;

class Presenter : public ViewController {
    Q_OBJECT

public:
    QPushButton* button = nullptr;

protected:
    friend class platform::ui::ViewController;
    Presenter() = default;
    void loadView() override
    {
        auto* view = new QWidget;
        view->setMinimumSize(420, 320);
        button = new QPushButton("Copy", view);
        button->setGeometry(160, 20, 100, 28);
        setView(view);
    }
};

class TooltipWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previousStore = internal::Preferences::shared();
        defaults = platform::foundation::UserDefaults::make(std::string(config.path()) + "/defaults.plist");
        internal::Preferences::setShared(internal::Preferences::make(defaults));
        registerStoryboards();
        input.emplace();
        presenter = platform::ui::ViewController::make<Presenter>();
        window = platform::ui::Window::make(QRect(100, 100, 420, 320), platform::ui::styleMask::titled);
        window->setContentViewController(presenter);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
    }
    void TearDown() override
    {
        platform::ui::Workspace::shared().setOpener(nullptr);
        if (window)
            window->close();
        if (previousStore)
            internal::Preferences::setShared(previousStore);
    }

    // Presents `tip` below the button and waits until its popover is on screen.
    Popover* present(const std::shared_ptr<TooltipViewController>& tip, platform::ui::PopoverBehavior behavior = platform::ui::PopoverBehavior::transient)
    {
        presenter->present(tip, platform::ui::PopoverPresentation { presenter->button->rect(), presenter->button, platform::ui::RectEdge::minY, behavior });
        auto* popover = qobject_cast<Popover*>(tip->view()->window());
        EXPECT_NE(popover, nullptr);
        if (popover) {
            EXPECT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));
        }
        return popover;
    }

    void closeAndWait(const std::shared_ptr<TooltipViewController>& tip)
    {
        auto shown = tip->popover();
        ASSERT_NE(shown, nullptr);
        std::weak_ptr<Popover> weak = shown;
        shown.reset();
        tip->close(nullptr);
        EXPECT_TRUE(support::pumpUntil([&] { return weak.expired(); }, 60s));
    }

    // A shortcut tip that remembers its showing in the test's own run.
    template<class Tip>
    std::shared_ptr<Tip> shortcutTip() const
    {
        auto tip = construct<Tip>();
        tip->setRun(run);
        return tip;
    }

    std::optional<bool> stored(const char* key) const
    {
        auto value = defaults->object(key);
        if (!value)
            return std::nullopt;
        return value->as<bool>();
    }

    support::TemporaryDirectory config;
    std::shared_ptr<platform::foundation::UserDefaults> defaults;
    std::shared_ptr<internal::Preferences> previousStore;
    std::optional<support::XvfbInput> input;
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<platform::ui::Window> window;
    // Each test starts as a fresh run of the program would.
    const std::shared_ptr<ShortcutTipRun> run = ShortcutTipRun::make();
};

TEST_F(TooltipWindowManagerTest, TheSelectionTipShowsBothHotkeysFocusesItsBoxAndStoresItsChoice)
{
    EXPECT_FALSE(run->selectionTipDidShow);
    auto tip = shortcutTip<SelectionShortcutTooltipViewController>();
    auto* popover = present(tip);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(tip->popover().get(), popover) << "recorded from the delegate callbacks";

    auto* area = qobject_cast<NonVibrantTextField*>(tip->selectAreaHotkeyTextField.get());
    auto* windowField = qobject_cast<NonVibrantTextField*>(tip->selectWindowHotkeyTextField.get());
    ASSERT_TRUE(area && windowField);
    EXPECT_FALSE(area->allowsVibrancy());
    EXPECT_EQ(area->text(), "Ctrl+Shift+6");
    EXPECT_EQ(windowField->text(), "Ctrl+Shift+7");
    EXPECT_EQ(area->textColor(), platform::ui::systemColor(SystemColor::label, platform::ui::effectiveAppearance(area)));
    EXPECT_EQ(area->palette().color(QPalette::WindowText), area->textColor());
    EXPECT_EQ(popover->focusWidget(), tip->dontShowCheckbox.get());
    EXPECT_TRUE(run->selectionTipDidShow);
    EXPECT_FALSE(run->recordingTipDidShow);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *popover, "selectionTip")));

    tip->dontShowCheckbox->setChecked(true);
    closeAndWait(tip);
    EXPECT_EQ(stored("UI.Tip.Disable.SelectionShortcut"), true);
    EXPECT_TRUE(run->selectionTipDidShow) << "stays set for the run";

    auto again = shortcutTip<SelectionShortcutTooltipViewController>();
    present(again);
    again->dontShowCheckbox->setChecked(false);
    closeAndWait(again);
    EXPECT_EQ(stored("UI.Tip.Disable.SelectionShortcut"), false);
}

TEST_F(TooltipWindowManagerTest, AnUnreadableHotkeyShowsEmptyInTheTertiaryColour)
{
    defaults->set("Hotkey.ToggleSelection.Area", PropertyList("not a hotkey"));
    auto tip = shortcutTip<SelectionShortcutTooltipViewController>();
    present(tip);
    auto* area = qobject_cast<NonVibrantTextField*>(tip->selectAreaHotkeyTextField.get());
    auto* windowField = qobject_cast<NonVibrantTextField*>(tip->selectWindowHotkeyTextField.get());
    EXPECT_EQ(area->text(), "Empty");
    EXPECT_EQ(area->textColor(), platform::ui::systemColor(SystemColor::tertiaryLabel, platform::ui::effectiveAppearance(area)));
    EXPECT_EQ(windowField->textColor(), platform::ui::systemColor(SystemColor::label, platform::ui::effectiveAppearance(windowField)));
    EXPECT_NE(windowField->text(), "Empty");
    closeAndWait(tip);

    // A hotkey the user removed is stored as 0 and names no key either.
    defaults->set("Hotkey.ToggleSelection.Window", PropertyList(std::int64_t(0)));
    auto removed = shortcutTip<SelectionShortcutTooltipViewController>();
    present(removed);
    auto* removedField = qobject_cast<NonVibrantTextField*>(removed->selectWindowHotkeyTextField.get());
    EXPECT_EQ(removedField->text(), "Empty");
    closeAndWait(removed);
}

TEST_F(TooltipWindowManagerTest, TheRecordingTipShowsTheStopHotkeyAndStoresItsBox)
{
    auto tip = shortcutTip<RecordingShortcutTooltipViewController>();
    auto* popover = present(tip, platform::ui::PopoverBehavior::transient);
    auto* field = qobject_cast<NonVibrantTextField*>(tip->stopRecordingHotkeyTextField.get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Ctrl+Esc");
    EXPECT_TRUE(run->recordingTipDidShow);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *popover, "recordingTip")));
    tip->dontShowCheckbox->setChecked(false);
    closeAndWait(tip);
    EXPECT_EQ(stored("UI.Tip.Disable.RecordingShortcut"), false);
    EXPECT_TRUE(run->recordingTipDidShow);
}

TEST_F(TooltipWindowManagerTest, TheClipboardTipsBoxTurnsTheTipOffWhenUnticked)
{
    for (bool ticked : { true, false }) {
        auto tip = construct<ClipboardTooltipViewController>();
        present(tip, platform::ui::PopoverBehavior::semitransient);
        tip->dontShowCheckbox->setChecked(ticked);
        closeAndWait(tip);
        EXPECT_EQ(stored("UI.Tip.Disable.CopyToPasteboard"), !ticked) << "ticked " << ticked;
    }
}

TEST_F(TooltipWindowManagerTest, ThePressOutsideClosesATransientTipAndTellsOnce)
{
    auto tip = shortcutTip<RecordingShortcutTooltipViewController>();
    int closes = 0;
    popoverDidCloseSignal(*tip).observeValues([&](platform::reactive::Unit) { ++closes; });
    auto* popover = present(tip);
    QPointer<Popover> guard = popover;
    auto outside = window->mapToGlobal(QPoint(380, 290));
    input->movePointer(static_cast<std::int16_t>(outside.x()), static_cast<std::int16_t>(outside.y()));
    input->buttonPress(1);
    input->buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !guard || !guard->isShown(); }, 60s));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(support::pumpUntil([&] { return tip->popover() == nullptr; }, 60s)) << "the popover is released";

    // Nothing left to close: no second close, no crash.
    EXPECT_TRUE(tip->tryToPerform("close:", nullptr));
    // Whatever that close queued has run.
    support::EventLoop::processPending();
    ASSERT_TRUE(support::drainDelayedMainQueue());
    EXPECT_EQ(closes, 1);
}

TEST_F(TooltipWindowManagerTest, TheDetailsButtonOpensHelpOnceAndClosesTheTip)
{
    std::vector<QUrl> opened;
    platform::ui::Workspace::shared().setOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    auto tip = construct<ClipboardTooltipViewController>();
    auto* popover = present(tip, platform::ui::PopoverBehavior::semitransient);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *popover, "clipboardTip")));
    EXPECT_EQ(popover->focusWidget(), tip->dontShowCheckbox.get());
    tip->dontShowCheckbox->setChecked(false);
    QPointer<Popover> guard = popover;
    auto* details = popover->findChild<QPushButton*>();
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details, Qt::LeftButton);
    ASSERT_TRUE(shared::Links::documentation());
    EXPECT_EQ(opened, std::vector<QUrl> { *shared::Links::documentation() }) << "the product's documentation";
    EXPECT_TRUE(!guard || !guard->isShown());
    EXPECT_EQ(stored("UI.Tip.Disable.CopyToPasteboard"), true);
}

}}
}

#include "TooltipTest.moc"
