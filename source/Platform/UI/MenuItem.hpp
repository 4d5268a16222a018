#pragma once

#include "Platform/UI/Forward.hpp"
#include "Platform/UI/Responder.hpp"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>

#include <any>

namespace platform::ui {

// AppKit's modifier flags as stored with key equivalents.
namespace keyModifier {
inline constexpr unsigned shift = 1u << 17;
inline constexpr unsigned control = 1u << 18;
inline constexpr unsigned option = 1u << 19;
inline constexpr unsigned command = 1u << 20;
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

    // `key` as AppKit writes it ("d", "D" = shift+d, "\r"); `modifiers` are keyModifier flags.
    QString keyEquivalent() const { return m_keyEquivalent; }
    unsigned keyEquivalentModifierMask() const { return m_keyModifiers; }
    void setKeyEquivalent(const QString& key, unsigned modifiers = keyModifier::command);
    // command → Ctrl, option → Alt, control → Super (Meta), shift → Shift.
    static QKeySequence keySequence(const QString& key, unsigned modifiers);

    // The menu this item was added to through Menu::addItem, if any.
    Menu* menu() const;
    Menu* submenu() const;
    void setSubmenu(Menu* submenu);

    // Enables the item when a responder for its action is found and its validate
    // answers true or nothing; items without an action keep their state.
    void validate();

private:
    friend class Menu;
    void send();

    QString m_action;
    ResponderReference m_target;
    std::any m_representedObject;
    int m_tag = 0;
    ControlState m_state = ControlState::off;
    bool m_showsStateImage = true;
    QString m_keyEquivalent;
    unsigned m_keyModifiers = 0;
    QPointer<Menu> m_menu;
    QIcon m_iconBeforeMixed;
};

}
