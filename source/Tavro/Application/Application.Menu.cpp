#include "Tavro/Application/Application.Menu.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/ActionDisposable.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <QKeySequence>

#include <utility>
#include <vector>

namespace tavro {

using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using platform::ui::MenuItem;
namespace keyModifier = platform::ui::keyModifier;

MainMenu::MainMenu(const QString& title, QWidget* parent)
    : platform::ui::Menu(title, parent)
{
}

bool isLibraryViewController(const QObject* controller)
{
    if (!controller)
        return false;
    return controller->inherits("tavro::LibraryViewController");
}

void MainEditMenu::menuWillOpen()
{
    MainMenu::menuWillOpen();
    updateKeyEquivalents();
}

void MainEditMenu::updateKeyEquivalents()
{
    if (!deleteMenuItem)
        return;
    auto window = platform::ui::Application::shared().keyWindow();
    auto controller = window ? window->contentViewController() : nullptr;
    const bool library = m_isLibrary ? controller && m_isLibrary(*controller) : isLibraryViewController(controller.get());
    deleteMenuItem->setKeyEquivalentModifierMask(library ? keyModifier::command : 0);
}

namespace {

// The key equivalent that makes the menu show the key in Qt's words ("Esc", "F5",
// "6"); empty for a key Qt cannot name.
QString keyEquivalentFor(KeyboardKey key)
{
    auto qtKey = key.qtKey();
    if (!qtKey)
        return {};
    auto text = QKeySequence(*qtKey).toString(QKeySequence::PortableText);
    // Qt names a letter key by its upper case, and an upper-case letter would add a
    // Shift the hotkey does not hold.
    if (text.size() == 1)
        text = text.toLower();
    return text;
}

std::optional<KeyboardKey> keyForEquivalent(const QString& equivalent)
{
    if (equivalent.isEmpty())
        return std::nullopt;
    for (std::int64_t code = 0; code < 128; ++code) {
        KeyboardKey key(code);
        if (keyEquivalentFor(key).compare(equivalent, Qt::CaseInsensitive) == 0)
            return key;
    }
    return std::nullopt;
}

}

ShortcutMenuItem::ShortcutMenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent)
    : MenuItem(title, action, keyEquivalent, parent)
{
}

ShortcutMenuItem::Hotkey ShortcutMenuItem::hotkey() const
{
    auto text = keyEquivalent().toStdString();
    // The glyph names of special keys are read back as well, so every shown hotkey
    // reads as itself.
    auto key = KeyboardKey::fromName(text, KeyboardKey::Layout::ascii, &KeyboardKey::names());
    if (!key)
        key = keyForEquivalent(keyEquivalent());
    if (!key)
        return std::nullopt;
    return KeyboardHotkey(*key, KeyboardModifier::fromModifierFlags(keyEquivalentModifierMask()));
}

void ShortcutMenuItem::setHotkey(Hotkey hotkey)
{
    auto clear = [this] { setKeyEquivalent({}, 0); };
    if (!hotkey || hotkey->rawValue() == KeyboardHotkey(0).rawValue())
        return clear();
    auto modifier = hotkey->modifier.sanitized();
    if (modifier.isEmpty())
        return clear();
    auto key = keyEquivalentFor(hotkey->key);
    if (key.isEmpty())
        return clear();
    setKeyEquivalent(key, modifier.modifierFlags());
}

ShortcutMenuItem::Value ShortcutMenuItem::value() const
{
    static const Value none = sturdel::Mutable<Hotkey>::make(
        [] { return Hotkey(); }, [](const Hotkey&) { },
        [](sturdel::Observer<Hotkey>) -> std::shared_ptr<sturdel::Disposable> { return sturdel::ActionDisposable::make([] { }); });
    return none;
}

platform::reactive::DisposablePtr ShortcutMenuItem::bind()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto followed = value();
    if (!followed)
        return nullptr;
    // Values may be written on any thread; the item is touched only on the main thread,
    // and only while it lives.
    QPointer<ShortcutMenuItem> item(this);
    auto show = [item](const Hotkey& hotkey) {
        if (platform::foundation::MainQueue::isMainThread()) {
            if (item)
                item->setHotkey(hotkey);
            return;
        }
        platform::foundation::MainQueue::async([item, hotkey] {
            if (item)
                item->setHotkey(hotkey);
        });
    };
    setHotkey(followed->get());
    auto subscription = followed->observe(show);
    if (!subscription)
        return nullptr;
    return platform::reactive::ActionDisposable::make([subscription] { subscription->dispose(); });
}

ToggleAreaSelectionShortcutMenuItem::ToggleAreaSelectionShortcutMenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent)
    : ShortcutMenuItem(title, action, keyEquivalent, parent)
{
    setShowsKeyEquivalentOnly(true);
}

ShortcutMenuItem::Value ToggleAreaSelectionShortcutMenuItem::value() const
{
    return Preferences::hotkey().toggleAreaSelection;
}

ToggleWindowSelectionShortcutMenuItem::ToggleWindowSelectionShortcutMenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent)
    : ShortcutMenuItem(title, action, keyEquivalent, parent)
{
    setShowsKeyEquivalentOnly(true);
}

ShortcutMenuItem::Value ToggleWindowSelectionShortcutMenuItem::value() const
{
    return Preferences::hotkey().toggleWindowSelection;
}

namespace {

// Adds an item sending `action` up the responder chain; `key` with Command unless
// `modifiers` says otherwise.
MenuItem* addItem(platform::ui::Menu* menu, const QString& title, const QString& action, const QString& key = {},
    platform::ui::ModifierFlags modifiers = keyModifier::command)
{
    auto* item = new MenuItem(title, action);
    if (!key.isEmpty())
        item->setKeyEquivalent(key, modifiers);
    menu->addItem(item);
    return item;
}

template<class Submenu>
Submenu* addSubmenu(MainMenu* main, const QString& title)
{
    auto* menu = new Submenu(title, main);
    auto* item = new MenuItem(title);
    item->setSubmenu(menu);
    main->addItem(item);
    return menu;
}

MainMenu* makeMainMenu()
{
    auto* main = new MainMenu("Main Menu");

    auto* application = addSubmenu<MainApplicationMenu>(main, "Tavro 2");
    addItem(application, "About Tavro 2", "showAbout:");
    application->updateMenuItem = addItem(application, "Check for Updates…", "checkForUpdates:");
    application->addSeparator();
    addItem(application, "Preferences…", "showPreferences:", ",");
    application->addSeparator();
    addItem(application, "Quit Tavro 2", "terminate:", "q");

    auto* file = addSubmenu<MainMenu>(main, "File");
    file->addItem(ShortcutMenuItem::make<ToggleAreaSelectionShortcutMenuItem>("Record Area", "toggleAreaSelection:"));
    file->addItem(ShortcutMenuItem::make<ToggleWindowSelectionShortcutMenuItem>("Record Window", "toggleWindowSelection:"));
    file->addSeparator();
    addItem(file, "Import…", "importMedia:", "i");
    addItem(file, "Open Output Folder", "openOutputDirectory:");

    auto* edit = addSubmenu<MainEditMenu>(main, "Edit");
    addItem(edit, "Undo", "undo:", "z");
    // Linux programs take Ctrl+Y for redo as well.
    addItem(edit, "Redo", "redo:", "Z")->setAlternateKeyEquivalents({ "y" });
    edit->addSeparator();
    addItem(edit, "Cut", "cut:", "x");
    addItem(edit, "Copy", "copy:", "c");
    addItem(edit, "Paste", "paste:", "v");
    addItem(edit, "Duplicate", "duplicate:", "d");
    // Backspace, and the key labelled Delete on PC keyboards; no modifier until the menu
    // learns which window is key.
    edit->deleteMenuItem = addItem(edit, "Delete", "delete:", "\b", 0);
    edit->deleteMenuItem->setAlternateKeyEquivalents({ "Del" });
    addItem(edit, "Select All", "selectAll:", "a");

    // The editor's commands: the timeline's tools and zoom, the toolbar's playback.
    auto* view = addSubmenu<MainMenu>(main, "View");
    addItem(view, "Play", "togglePlayback:", "Space", 0);
    addItem(view, "Loop", "toggleLooping:", "l");
    view->addSeparator();
    addItem(view, "Selection Tool", "selectSelectionTool:", "s", 0);
    addItem(view, "Blade Tool", "selectBladeTool:", "b", 0);
    addItem(view, "Crop Tool", "selectCropTool:", "c", 0);
    view->addSeparator();
    // Ctrl++ is typed as Ctrl+Shift+= on most layouts, Ctrl+= without the Shift.
    addItem(view, "Zoom In", "zoomIn:", "=")->setAlternateKeyEquivalents({ "+" });
    addItem(view, "Zoom Out", "zoomOut:", "-");
    addItem(view, "Zoom to Fit", "zoomToFit:", "0");

    auto* window = addSubmenu<MainMenu>(main, "Window");
    addItem(window, "Minimize", "miniaturize:", "m");
    addItem(window, "Close", "performClose:", "w");

    auto* help = addSubmenu<MainMenu>(main, "Help");
    addItem(help, "Tavro 2 Documentation", "showDocumentation:");
    addItem(help, "Privacy Policy", "showPrivacy:");
    help->addSeparator();
    addItem(help, "Contact Support…", "showSupport:");
    addItem(help, "Diagnostic Data", "openDiagnosticDataDirectory:");
    help->addSeparator();
    addItem(help, "Tavro 2 Website", "openTavroWebsite:");
    addItem(help, "Issue Tracker", "openGitHubWebsite:");
    addItem(help, "Tavro 2 on Twitter", "openTwitterWebsite:");
    return main;
}

}

void registerMainMenuNib()
{
    platform::ui::Nib::registerProvider(mainMenuNibName, [](QObject*) { return std::vector<QObject*> { makeMainMenu() }; });
}

MainMenu* loadMainMenu()
{
    MainMenu* found = nullptr;
    for (auto* object : platform::ui::Nib::named(mainMenuNibName)->instantiate(nullptr)) {
        auto* menu = qobject_cast<MainMenu*>(object);
        if (menu && !found)
            found = menu;
        else
            delete object;
    }
    return found;
}

}
