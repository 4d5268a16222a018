#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Sturdel/Mutable.hpp"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

// The application's menus. The layout, titles and actions come from the nib
// "main-menu"; these classes add what a nib cannot hold. Main thread only.

// The base of the application's menus: its own delegate, so a subclass adjusts its items
// in menuWillOpen, just before the menu shows (and before its items are validated).
class MainMenu : public platform::ui::Menu {
    Q_OBJECT

public:
    explicit MainMenu(const QString& title = {}, QWidget* parent = nullptr);
};

// The application menu; it knows its "Check for Updates…" item.
class MainApplicationMenu : public MainMenu {
    Q_OBJECT

public:
    using MainMenu::MainMenu;

    // Weak outlet; none when the nib does not connect it.
    QPointer<platform::ui::MenuItem> updateMenuItem;
};

// The edit menu. Each time it opens, and before a pressed key is matched against its
// items (keys act without the menu opening: a delete key left as the editor set it must
// not remove library items), its delete item is given Command (Ctrl) while the library
// is the key window and no modifier otherwise; the key itself is the nib's and never
// changes.
class MainEditMenu : public MainMenu {
    Q_OBJECT

public:
    using MainMenu::MainMenu;

    // Weak outlet; none leaves the menu untouched.
    QPointer<platform::ui::MenuItem> deleteMenuItem;

    // How this menu tells the library's controller (tests); an empty function is the
    // class-name test below.
    void setLibraryViewControllerTest(std::function<bool(const QObject&)> test) { m_isLibrary = std::move(test); }

    void updateKeyEquivalents() override;

protected:
    void menuWillOpen() override;

private:
    std::function<bool(const QObject&)> m_isLibrary;
};

// Whether `controller` (a window's content controller) shows the library. Asked by class
// name, so the library's controller is found without its header; null is none.
bool isLibraryViewController(const QObject* controller);

// A menu item that shows, as its key equivalent, the hotkey its `value` holds, and
// follows every change of it at once. The item stores no hotkey of its own: `hotkey`
// reads and writes the key equivalent. Made through `make`, which binds the item to the
// `value` of its most derived class.
class ShortcutMenuItem : public platform::ui::MenuItem {
    Q_OBJECT

public:
    using Hotkey = std::optional<harkline::KeyboardHotkey>;
    using Value = std::shared_ptr<sturdel::Mutable<Hotkey>>;

    template<class Item = ShortcutMenuItem>
    static Item* make(const QString& title = {}, const QString& action = {}, const QString& keyEquivalent = {}, QObject* parent = nullptr)
    {
        auto* item = new Item(title, action, keyEquivalent, parent);
        if (auto subscription = item->bind())
            item->m_harkline = bindle::autodispose(std::move(subscription));
        return item;
    }

    // The key equivalent as a hotkey: its key by the name it types in the ASCII-capable
    // layout (or by its glyph), and the modifier mask; none when no key has that name.
    virtual Hotkey hotkey() const;
    // Shows `hotkey` with its command, option, shift and control keys; none, raw 0, a key
    // without a name, or no such modifier left clears the key equivalent.
    virtual void setHotkey(Hotkey hotkey);
    // The value followed: here a constant none, whose writes are ignored.
    virtual Value value() const;
    // Shows the current value and then every change (delivered on the main thread),
    // holding the item weakly. The subscription, or null.
    virtual platform::reactive::DisposablePtr bind();

protected:
    ShortcutMenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent);

private:
    bindle::AutodisposablePtr m_harkline;
};

// "Record Area": shows the area selection hotkey. Its keys are shown only: the global
// hotkey already runs the toggle, and a second path would run it twice for one press.
class ToggleAreaSelectionShortcutMenuItem final : public ShortcutMenuItem {
    Q_OBJECT

public:
    Value value() const override;

private:
    friend class ShortcutMenuItem;
    ToggleAreaSelectionShortcutMenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent);
};

// "Record Window": the same for the window selection hotkey.
class ToggleWindowSelectionShortcutMenuItem final : public ShortcutMenuItem {
    Q_OBJECT

public:
    Value value() const override;

private:
    friend class ShortcutMenuItem;
    ToggleWindowSelectionShortcutMenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent);
};

// The nib of the main menu.
inline constexpr const char* mainMenuNibName = "main-menu";
// Registers its provider; called with the storyboards' registration.
void registerMainMenuNib();
// A fresh main menu from the nib, its outlets connected and awoken; the caller owns it
// (Application::setMainMenu takes it over).
MainMenu* loadMainMenu();

}
