#include "Tavro/Application/Application.Menu.hpp"

#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using harkline::KeyboardHotkey;
using platform::ui::ModifierFlags;
namespace keyModifier = platform::ui::keyModifier;

constexpr std::int64_t commandShift = 768;

// Fresh preferences, the widget application offscreen, and an X server whose keyboard
// layout names the keys.
class MainMenu : public PreferencesTest {
protected:
    MainMenu() { support::WidgetApplication::application(); }
    void SetUp() override
    {
        PreferencesTest::SetUp();
        support::Xvfb::ensure();
        registerStoryboards();
    }

    static std::vector<QString> titles(const platform::ui::Menu& menu)
    {
        std::vector<QString> found;
        for (auto* item : menu.items())
            found.push_back(item->text());
        return found;
    }
    static std::vector<QString> actions(const platform::ui::Menu& menu)
    {
        std::vector<QString> found;
        for (auto* item : menu.items())
            found.push_back(item->action());
        return found;
    }
};

TEST_F(MainMenu, TheNibLaysOutTheMenusWithTheApplicationsAndTheEditorsActionsAndLinuxKeys)
{
    std::unique_ptr<tavro::MainMenu> main(loadMainMenu());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(titles(*main), (std::vector<QString> { "Tavro 2", "File", "Edit", "View", "Window", "Help" }));
    auto items = main->items();
    ASSERT_EQ(items.size(), 6u);

    auto* application = qobject_cast<MainApplicationMenu*>(items[0]->submenu());
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(actions(*application), (std::vector<QString> { "showAbout:", "checkForUpdates:", "showPreferences:", "terminate:" }));
    ASSERT_NE(application->updateMenuItem, nullptr);
    EXPECT_EQ(application->updateMenuItem->action(), "checkForUpdates:");

    auto* file = items[1]->submenu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(actions(*file), (std::vector<QString> { "toggleAreaSelection:", "toggleWindowSelection:", "importMedia:", "openOutputDirectory:" }));
    auto* area = qobject_cast<ToggleAreaSelectionShortcutMenuItem*>(file->items()[0]);
    auto* window = qobject_cast<ToggleWindowSelectionShortcutMenuItem*>(file->items()[1]);
    ASSERT_TRUE(area && window);
    EXPECT_TRUE(area->showsKeyEquivalentOnly() && window->showsKeyEquivalentOnly()) << "the global hotkeys answer the keys";
    EXPECT_EQ(area->keyEquivalent(), "6") << "the default area hotkey";
    EXPECT_EQ(window->keyEquivalent(), "7") << "the default window hotkey";

    auto* edit = qobject_cast<MainEditMenu*>(items[2]->submenu());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(actions(*edit), (std::vector<QString> { "undo:", "redo:", "cut:", "copy:", "paste:", "duplicate:", "delete:", "selectAll:" }));
    ASSERT_NE(edit->deleteMenuItem, nullptr);
    EXPECT_EQ(edit->deleteMenuItem->action(), "delete:");

    EXPECT_EQ(actions(*items[3]->submenu()), (std::vector<QString> { "togglePlayback:", "toggleLooping:", "selectSelectionTool:", "selectBladeTool:",
                                                 "selectCropTool:", "zoomIn:", "zoomOut:", "zoomToFit:" }));
    EXPECT_EQ(actions(*items[4]->submenu()), (std::vector<QString> { "miniaturize:", "performClose:" }));
    EXPECT_EQ(actions(*items[5]->submenu()), (std::vector<QString> { "showDocumentation:", "showPrivacy:", "showSupport:",
                                                 "openDiagnosticDataDirectory:", "openTavroWebsite:", "openGitHubWebsite:", "openTwitterWebsite:" }));

    // The keys as a Linux desktop has them: Ctrl for the command key, Ctrl+Y beside
    // Ctrl+Shift+Z, Ctrl+D duplicating as the timeline's own key does.
    std::map<QString, QList<QKeySequence>> keys;
    for (auto* item : items) {
        for (auto* entry : item->submenu()->items())
            keys[entry->action()] = entry->shortcuts();
    }
    using Keys = QList<QKeySequence>;
    EXPECT_EQ(keys["undo:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_Z) });
    EXPECT_EQ(keys["redo:"], (Keys { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) }));
    EXPECT_EQ(keys["performClose:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_W) });
    EXPECT_EQ(keys["terminate:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_Q) });
    EXPECT_EQ(keys["showPreferences:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_Comma) });
    EXPECT_EQ(keys["duplicate:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_D) });
    EXPECT_EQ(keys["delete:"], (Keys { QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete) }));
    EXPECT_EQ(keys["togglePlayback:"], Keys { QKeySequence(Qt::Key_Space) });
    EXPECT_EQ(keys["zoomIn:"], (Keys { QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus) }));
    EXPECT_EQ(keys["zoomOut:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_Minus) });
    EXPECT_EQ(keys["zoomToFit:"], Keys { QKeySequence(Qt::CTRL | Qt::Key_0) });
    EXPECT_EQ(keys["selectBladeTool:"], Keys { QKeySequence(Qt::Key_B) });
}

TEST_F(MainMenu, WindowsShowTheApplicationsMenusInOrder)
{
    auto* main = loadMainMenu();
    platform::ui::Application::shared().setMainMenu(main);
    auto window = platform::ui::Window::make(QRect(40, 40, 400, 300), platform::ui::styleMask::titled);
    window->setShowsMainMenu(true);
    ASSERT_NE(window->mainMenuBar(), nullptr);
    std::vector<QString> shown;
    for (auto* action : window->mainMenuBar()->actions())
        shown.push_back(action->text());
    EXPECT_EQ(shown, titles(*main));
    platform::ui::Application::shared().setMainMenu(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainMenu, TheRecordItemsShowTheirHotkeyWithCommandOptionShiftAndControlOnly)
{
    std::unique_ptr<ShortcutMenuItem> area(ShortcutMenuItem::make<ToggleAreaSelectionShortcutMenuItem>("Record Area", "toggleAreaSelection:"));
    struct Case {
        const char* what;
        std::int64_t raw;
        QString key;
        ModifierFlags mask;
        QKeySequence shown;
    };
    const Case cases[] {
        { "command-shift-6", 22 | commandShift << 16, "6", keyModifier::command | keyModifier::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_6) },
        { "caps lock dropped", 22 | (commandShift | 1024) << 16, "6", keyModifier::command | keyModifier::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_6) },
        { "only caps lock", 22 | 1024 << 16, "", 0, QKeySequence() },
        { "no modifier", 22, "", 0, QKeySequence() },
        { "stored 0: none", 0, "", 0, QKeySequence() },
        { "a letter adds no shift", 0 | 256 << 16, "a", keyModifier::command, QKeySequence(Qt::CTRL | Qt::Key_A) },
        { "option-control-F5", 96 | (2048 | 4096) << 16, "F5", keyModifier::option | keyModifier::control, QKeySequence(Qt::ALT | Qt::META | Qt::Key_F5) },
    };
    for (const auto& entry : cases) {
        Preferences::hotkey().toggleAreaSelection->set(KeyboardHotkey(entry.raw));
        EXPECT_EQ(area->keyEquivalent(), entry.key) << entry.what;
        EXPECT_EQ(area->keyEquivalentModifierMask(), entry.mask) << entry.what;
        EXPECT_EQ(area->shortcut(), entry.shown) << entry.what;
    }
}

TEST_F(MainMenu, TheWindowItemFollowsEveryChangeOfItsPreference)
{
    std::unique_ptr<ShortcutMenuItem> window(ShortcutMenuItem::make<ToggleWindowSelectionShortcutMenuItem>("Record Window", "toggleWindowSelection:"));
    std::unique_ptr<ShortcutMenuItem> area(ShortcutMenuItem::make<ToggleAreaSelectionShortcutMenuItem>("Record Area", "toggleAreaSelection:"));
    EXPECT_EQ(window->hotkey(), KeyboardHotkey(Preferences::windowSelectionHotkey));

    Preferences::hotkey().toggleWindowSelection->set(KeyboardHotkey(28 | commandShift << 16));
    EXPECT_EQ(window->keyEquivalent(), "8");
    EXPECT_EQ(area->keyEquivalent(), "6") << "the other item keeps its own";
    Preferences::hotkey().toggleWindowSelection->set(std::nullopt);
    EXPECT_EQ(window->hotkey(), KeyboardHotkey(Preferences::windowSelectionHotkey)) << "a cleared key shows the default again";

    // A write on another thread reaches the item on the main thread.
    std::thread writer([] { Preferences::hotkey().toggleWindowSelection->set(KeyboardHotkey(25 | commandShift << 16)); });
    writer.join();
    EXPECT_TRUE(support::pumpUntil([&] { return window->keyEquivalent() == "9"; }, 60s));

    // An item gone leaves the preference alone.
    window.reset();
    Preferences::hotkey().toggleWindowSelection->set(KeyboardHotkey(28 | commandShift << 16));
    EXPECT_EQ(Preferences::hotkey().toggleWindowSelection->get(), KeyboardHotkey(28 | commandShift << 16));
}

TEST_F(MainMenu, TheHotkeyReadsBackFromTheKeyEquivalent)
{
    std::unique_ptr<ShortcutMenuItem> item(ShortcutMenuItem::make("Shortcut"));
    struct Case {
        std::int64_t written;
        std::optional<std::int64_t> read;
    };
    const Case cases[] {
        { 22 | commandShift << 16, 22 | commandShift << 16 },
        { 28 | (256 | 2048) << 16, 28 | (256 | 2048) << 16 },
        { 0 | 256 << 16, 0 | 256 << 16 },
        { 96 | 4096 << 16, 96 | 4096 << 16 },
        { 53 | 256 << 16, 53 | 256 << 16 },
        { 22 | (commandShift | 1024) << 16, 22 | commandShift << 16 },
        { 22, std::nullopt },
    };
    for (const auto& entry : cases) {
        item->setHotkey(KeyboardHotkey(entry.written));
        auto read = item->hotkey();
        EXPECT_EQ(read ? std::optional<std::int64_t>(read->rawValue()) : std::nullopt, entry.read) << entry.written;
    }
    item->setHotkey(std::nullopt);
    EXPECT_EQ(item->keyEquivalent(), "");
    EXPECT_EQ(item->keyEquivalentModifierMask(), 0u);
}

TEST_F(MainMenu, TheBaseItemFollowsAConstantNone)
{
    std::unique_ptr<ShortcutMenuItem> item(ShortcutMenuItem::make("Shortcut", "", "x"));
    EXPECT_EQ(item->keyEquivalent(), "") << "bound to none, which clears the nib's key";
    item->value()->set(KeyboardHotkey(22 | commandShift << 16));
    EXPECT_EQ(item->value()->get(), std::nullopt);
    EXPECT_EQ(item->keyEquivalent(), "");
}

TEST_F(MainMenu, TheDeleteItemNeedsCommandOnlyWhileTheLibraryIsKey)
{
    std::unique_ptr<tavro::MainMenu> main(loadMainMenu());
    auto* edit = main->findChild<MainEditMenu*>();
    ASSERT_TRUE(edit && edit->deleteMenuItem);
    auto* deleteItem = edit->deleteMenuItem.data();
    const auto key = deleteItem->keyEquivalent();

    auto library = platform::ui::ViewController::make();
    auto editor = platform::ui::ViewController::make();
    edit->setLibraryViewControllerTest([&](const QObject& controller) { return &controller == library.get(); });
    auto window = platform::ui::Window::make(QRect(40, 40, 400, 300), platform::ui::styleMask::titled);
    auto open = [&] {
        edit->popup(QPoint(10, 10));
        edit->hide();
        return deleteItem->keyEquivalentModifierMask();
    };

    window->setContentViewController(library);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    EXPECT_EQ(open(), keyModifier::command);
    window->setContentViewController(editor);
    EXPECT_EQ(open(), 0u);
    window->setContentViewController(library);
    EXPECT_EQ(open(), keyModifier::command);
    window->close();
    ASSERT_TRUE(support::pumpUntil([] { return !platform::ui::Application::shared().keyWindow(); }, 60s));
    EXPECT_EQ(open(), 0u) << "no key window";
    EXPECT_EQ(deleteItem->keyEquivalent(), key) << "the key itself never changes";

    edit->deleteMenuItem = nullptr;
    deleteItem->setKeyEquivalentModifierMask(keyModifier::option);
    EXPECT_EQ(open(), keyModifier::option) << "an unconnected outlet changes nothing";
}

// Answers "delete:", counting.
class Deleting : public platform::ui::ViewController {
public:
    Deleting() { addAction("delete:", [this](QObject*) { ++deleted; }); }
    int deleted = 0;
};

TEST_F(MainMenu, AKeyFindsTheDeleteModifierOfTheKeyWindowWithoutTheMenuOpening)
{
    auto* main = loadMainMenu();
    platform::ui::Application::shared().setMainMenu(main);
    auto* edit = main->findChild<MainEditMenu*>();
    ASSERT_TRUE(edit && edit->deleteMenuItem);
    auto library = platform::ui::ViewController::make<Deleting>();
    auto editor = platform::ui::ViewController::make<Deleting>();
    edit->setLibraryViewControllerTest([&](const QObject& controller) { return &controller == library.get(); });
    auto window = platform::ui::Window::make(QRect(40, 40, 400, 300), platform::ui::styleMask::titled);
    window->setContentViewController(library);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));

    QTest::keyClick(window.get(), Qt::Key_Backspace);
    EXPECT_EQ(library->deleted, 0) << "a bare Backspace never removes library items";
    QTest::keyClick(window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(library->deleted, 1);
    window->setContentViewController(editor);
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(editor->deleted, 1);
    QTest::keyClick(window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(editor->deleted, 1);
    window->setContentViewController(library);
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(library->deleted, 1);
    window->close();
    platform::ui::Application::shared().setMainMenu(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainMenu, OnlyTheLibrarysControllerClassCountsAsTheLibrary)
{
    auto controller = platform::ui::ViewController::make();
    EXPECT_FALSE(isLibraryViewController(controller.get()));
    EXPECT_FALSE(isLibraryViewController(nullptr));
}

}}
}
