#include "Tavro/UI/View/Setting/View.Setting.Shortcut.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include "Harkline/Shortcut/Shortcut.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/Stored.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using harkline::KeyboardHotkey;
using harkline::KeyboardKey;

class URLSettingTest : public support::WidgetTest { };

TEST_F(URLSettingTest, TheFolderIsTheValueAndItsActionWritesIt)
{
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* caption = new SettingLabel(&pane);
    auto* folder = new URLSetting(&pane);
    column->addWidget(caption);
    column->addWidget(folder);
    folder->labelOutlet.connect(caption);
    platform::ui::awakeObjects(&pane);
    pane.show();

    auto stored = sturdel::Stored<std::optional<QString>>::make(QString("/tmp"));
    std::vector<std::optional<QString>> written;
    stored->observe([&](const std::optional<QString>& value) { written.push_back(value); });
    auto binding = folder->bind(std::static_pointer_cast<sturdel::Mutable<std::optional<QString>>>(stored));
    EXPECT_EQ(folder->value(), QString("/tmp"));
    folder->setValue(std::nullopt);
    EXPECT_EQ(folder->url(), std::nullopt) << "absent passes unchanged";
    EXPECT_TRUE(written.empty());

    // What the pop-up does once the user confirmed a folder in the panel.
    folder->setURL(QString("/var"));
    folder->sendAction(folder->action(), folder->target());
    EXPECT_EQ(written, (std::vector<std::optional<QString>> { QString("/var") }));

    support::doubleClick(caption);
    EXPECT_EQ(stored->get(), std::nullopt) << "the label resets to none";
    folder->hide();
    EXPECT_TRUE(caption->isHidden());
    folder->show();
    EXPECT_FALSE(caption->isHidden());
}

TEST_F(URLSettingTest, AFolderChosenInThePanelIsWrittenAndACancelWritesNothing)
{
    using namespace std::chrono_literals;
    support::TemporaryDirectory chosen;
    auto window = platform::ui::Window::make(QRect(40, 40, 320, 120), platform::ui::styleMask::titled);
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    auto* caption = new SettingLabel(pane);
    auto* folder = new URLSetting(pane);
    column->addWidget(caption);
    column->addWidget(folder);
    folder->labelOutlet.connect(caption);
    window->setContentView(pane);
    platform::ui::awakeObjects(pane);
    window->makeKeyAndOrderFront(nullptr);

    auto stored = sturdel::Stored<std::optional<QString>>::make(std::nullopt);
    std::vector<std::optional<QString>> written;
    stored->observe([&](const std::optional<QString>& value) { written.push_back(value); });
    auto binding = folder->bind(std::static_pointer_cast<sturdel::Mutable<std::optional<QString>>>(stored));
    ASSERT_EQ(folder->numberOfItems(), 1) << "without a folder only the choice item is offered";

    struct Case {
        const char* name;
        bool confirm;
        std::vector<std::optional<QString>> written;
    };
    QString const path = QString::fromStdString(chosen.path());
    for (auto const& entry : { Case { "cancelled", false, {} }, Case { "confirmed", true, { path } } }) {
        SCOPED_TRACE(entry.name);
        // Opening the pop-up with its one item runs the panel, as a sheet of the window.
        folder->showPopup();
        ASSERT_TRUE(support::pumpUntil([] { return platform::ui::OpenPanel::shown() != nullptr; }, 60s));
        auto* panel = platform::ui::OpenPanel::shown();
        EXPECT_TRUE(panel->canChooseDirectories());
        EXPECT_FALSE(panel->canChooseFiles());
        EXPECT_TRUE(panel->canCreateDirectories());
        panel->choose({ QUrl::fromLocalFile(path) });
        if (entry.confirm)
            panel->ok();
        else
            panel->cancel();
        EXPECT_TRUE(support::pumpUntil([] { return platform::ui::OpenPanel::shown() == nullptr; }, 60s));
        support::EventLoop::processPending();
        EXPECT_EQ(written, entry.written);
    }
    EXPECT_EQ(folder->url(), path);
    EXPECT_EQ(stored->get(), path);
    window->close();
}

class ShortcutSettingTest : public support::WidgetTest {
protected:
    void SetUp() override { support::Xvfb::ensure(); }
};

TEST_F(ShortcutSettingTest, EscapeAndLettersAreTitledForPeople)
{
    ShortcutSetting setting;
    EXPECT_EQ(setting.titleForKey(KeyboardKey::escape), "Esc");
    EXPECT_EQ(setting.titleForKey(KeyboardKey { 0 }), "A") << "the ASCII layout's name, upper-cased";
}

TEST_F(ShortcutSettingTest, ARecordingWritesTheBoundValueOnce)
{
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* caption = new SettingLabel(&pane);
    auto* recorder = new ShortcutSetting(&pane);
    column->addWidget(caption);
    column->addWidget(recorder);
    recorder->labelOutlet.connect(caption);
    platform::ui::awakeObjects(&pane);
    pane.show();
    QApplication::setActiveWindow(&pane);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));

    EXPECT_EQ(recorder->value(), std::nullopt) << "no shortcut";
    recorder->setValue(KeyboardHotkey(KeyboardKey { 40 }, harkline::KeyboardModifier::commandKey));
    EXPECT_EQ(recorder->value(), std::nullopt) << "writes without a shortcut are ignored";

    // The shortcut center keeps a shortcut with a hotkey registered for the rest of the
    // process: the test lets go of its own, or a later run would find Ctrl+Shift+K taken.
    struct Unregistering {
        std::shared_ptr<harkline::Shortcut> shortcut = harkline::Shortcut::make();
        ~Unregistering() { shortcut->setHotkey(std::nullopt); }
    } own;
    recorder->setShortcut(own.shortcut);
    auto stored = sturdel::Stored<std::optional<KeyboardHotkey>>::make(std::nullopt);
    std::vector<std::optional<KeyboardHotkey>> written;
    stored->observe([&](const std::optional<KeyboardHotkey>& value) { written.push_back(value); });
    auto binding = recorder->bind(std::static_pointer_cast<sturdel::Mutable<std::optional<KeyboardHotkey>>>(stored));
    QTest::mouseClick(recorder, Qt::LeftButton);
    QTest::keyPress(recorder, Qt::Key_Control);
    QTest::keyPress(recorder, Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyPress(recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_TRUE(written[0].has_value());
    EXPECT_EQ(written[0], recorder->value());
    EXPECT_EQ(written[0]->key, KeyboardKey { 40 }) << "K";
    // Ctrl stands for command, Shift for shift; nothing else is held.
    EXPECT_EQ(written[0]->modifier, harkline::KeyboardModifier::commandKey | harkline::KeyboardModifier::shiftKey);
    recorder->hide();
    EXPECT_TRUE(caption->isHidden());
}

}}
}
