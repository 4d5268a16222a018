#pragma once

#include "Platform/Display/Modifiers.hpp"
#include "Platform/UI/Forward.hpp"
#include "Platform/UI/Responder.hpp"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QStringList>

#include <any>

namespace platform::ui {

// The modifier flags of key equivalents: the event flags of the display layer.
using ModifierFlags = platform::display::ModifierFlags;
namespace keyModifier {
inline constexpr ModifierFlags shift = platform::display::ModifierFlag::shift;
inline constexpr ModifierFlags control = platform::display::ModifierFlag::control;
inline constexpr ModifierFlags option = platform::display::ModifierFlag::option;
inline constexpr ModifierFlags command = platform::display::ModifierFlag::command;
}

// A control's or item's state, with AppKit's raw values.
enum class ControlState { mixed = -1, off = 0, on = 1 };

// A menu item: a QAction that sends its action selector, with itself as sender, to
// its target or up the responder chain. Its menu enables it from the chain before it
// shows and before its key equivalent fires. Main thread only.
class MenuItem : public QAction {
    Q_OBJECT

public:
    explicit MenuItem(const QString& title = {}, const QString& action = {}, const QString& keyEquivalent = {}, QObject* parent = nullptr);

    QString action() const { return m_action; }
    void setAction(QString selector) { m_action = std::move(selector); }
    // Weak: none (or one destroyed) sends up the responder chain.
    Responder* target() const { return m_target.get(); }
    void setTarget(Responder* target) { m_target = target; }
    virtual std::any representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(std::any object) { m_representedObject = std::move(object); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    ControlState state() const { return m_state; }
    // On shows a check, mixed a dash.
    void setState(ControlState state);
    // False: no mark is drawn beside the item whatever its state (AppKit's state images set to none).
    bool showsStateImage() const { return m_showsStateImage; }
    void setShowsStateImage(bool shows) { m_showsStateImage = shows; }

    // The key as AppKit writes it ("d", "D" = shift+d, "\r", "F5"; "" for none) and its
    // modifier mask (keyModifier flags; Command on a fresh item, as in AppKit). Together
    // they make the item's QKeySequence.
    QString keyEquivalent() const { return m_keyEquivalent; }
    ModifierFlags keyEquivalentModifierMask() const { return m_keyModifiers; }
    // Keeps the modifier mask.
    void setKeyEquivalent(const QString& key);
    void setKeyEquivalent(const QString& key, ModifierFlags modifiers);
    void setKeyEquivalentModifierMask(ModifierFlags modifiers);
    // Further keys that act as the key equivalent, with the same modifier mask, as Linux
    // programs take Ctrl+Y beside Ctrl+Shift+Z; the menu shows only the first key.
    QStringList alternateKeyEquivalents() const { return m_alternateKeys; }
    void setAlternateKeyEquivalents(QStringList keys);
    // True: the menu shows the keys beside the title, but pressing them does nothing
    // through this item (something else, a global hotkey, answers them).
    bool showsKeyEquivalentOnly() const { return m_showsKeyEquivalentOnly; }
    void setShowsKeyEquivalentOnly(bool showsOnly);
    // command → Ctrl, option → Alt, control → Super (Meta), shift → Shift; a key of several
    // characters is a key name ("F5", "Space").
    static QKeySequence keySequence(const QString& key, ModifierFlags modifiers);

    // The menu this item was added to through Menu::addItem, if any.
    Menu* menu() const;
    Menu* submenu() const;
    void setSubmenu(Menu* submenu);

    // Enables the item when a responder for its action is found and its validate
    // answers true or nothing; items without an action keep their state.
    void validate();

protected:
    bool event(QEvent* event) override;

private:
    friend class Menu;
    void send();
    void applyKeyEquivalent();

    QString m_action;
    ResponderReference m_target;
    std::any m_representedObject;
    int m_tag = 0;
    ControlState m_state = ControlState::off;
    bool m_showsStateImage = true;
    QString m_keyEquivalent;
    QStringList m_alternateKeys;
    ModifierFlags m_keyModifiers = keyModifier::command;
    bool m_showsKeyEquivalentOnly = false;
    QPointer<Menu> m_menu;
    QIcon m_iconBeforeMixed;
};

}
