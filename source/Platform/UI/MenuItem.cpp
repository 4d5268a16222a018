#include "Platform/UI/MenuItem.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <set>

namespace platform::ui {

namespace {

// Qt checks whether a shortcut's action is enabled after the focus widget has seen the
// key as a ShortcutOverride, and matches the key against the shortcuts only then, so
// menus adjust their key equivalents there and the items a key may fire are validated
// there: that decides whether the key equivalent fires.
class KeyEquivalentValidator : public QObject {
public:
    static KeyEquivalentValidator& shared()
    {
        static auto* validator = [] {
            auto* made = new KeyEquivalentValidator;
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *validator;
    }

    std::set<MenuItem*> items;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || items.empty())
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        std::set<Menu*> menus;
        for (auto* item : items) {
            if (auto* menu = item->menu())
                menus.insert(menu);
        }
        for (auto* menu : menus)
            menu->updateKeyEquivalents();
        // Matched by key alone: Qt also tries a key with Shift left out ("Ctrl++" is
        // typed as Ctrl+Shift+=), and validating an item too many does no harm.
        for (auto* item : std::set<MenuItem*>(items)) {
            const auto shortcuts = item->shortcuts();
            if (std::any_of(shortcuts.begin(), shortcuts.end(), [&](const QKeySequence& shortcut) { return shortcut.count() == 1 && shortcut[0].key() == key; }))
                item->validate();
        }
        return QObject::eventFilter(watched, event);
    }
};

QIcon dashIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(4, 7, 8, 2), Qt::black);
    return QIcon(pixmap);
}

}

MenuItem::MenuItem(const QString& title, const QString& action, const QString& keyEquivalent, QObject* parent)
    : QAction(title, parent)
    , m_action(action)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!keyEquivalent.isEmpty())
        setKeyEquivalent(keyEquivalent);
    QObject::connect(this, &QAction::triggered, this, &MenuItem::send);
    QObject::connect(this, &QObject::destroyed, [item = this] { KeyEquivalentValidator::shared().items.erase(item); });
}

bool MenuItem::event(QEvent* event)
{
    // While a menu bar is walked with the keyboard the keys may still match: they do nothing.
    if (event->type() == QEvent::Shortcut && m_showsKeyEquivalentOnly)
        return true;
    return QAction::event(event);
}

void MenuItem::send()
{
    if (m_action.isEmpty())
        return;
    Application::shared().sendAction(m_action, m_target.get(), this);
}

void MenuItem::setState(ControlState state)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (state == m_state)
        return;
    if (m_state == ControlState::mixed)
        setIcon(m_iconBeforeMixed);
    m_state = state;
    setCheckable(state == ControlState::on);
    setChecked(state == ControlState::on);
    if (state == ControlState::mixed) {
        m_iconBeforeMixed = icon();
        setIcon(dashIcon());
    }
}

QKeySequence MenuItem::keySequence(const QString& key, ModifierFlags modifierMask)
{
    if (key.isEmpty())
        return {};
    Qt::KeyboardModifiers modifiers;
    if (modifierMask & keyModifier::command)
        modifiers |= Qt::ControlModifier;
    if (modifierMask & keyModifier::option)
        modifiers |= Qt::AltModifier;
    if (modifierMask & keyModifier::control)
        modifiers |= Qt::MetaModifier;
    if (modifierMask & keyModifier::shift)
        modifiers |= Qt::ShiftModifier;
    if (key.size() > 1) {
        // A keypad key's name carries the keypad flag ("Num+5").
        auto named = QKeySequence::fromString(key, QKeySequence::PortableText);
        if (named.count() == 1 && (named[0].keyboardModifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return QKeySequence(QKeyCombination(modifiers | named[0].keyboardModifiers(), named[0].key()));
    }
    auto character = key.at(0);
    int code = 0;
    if (character >= 'a' && character <= 'z')
        code = Qt::Key_A + (character.unicode() - 'a');
    else if (character >= 'A' && character <= 'Z') {
        // An upper-case key equivalent implies shift.
        code = Qt::Key_A + (character.unicode() - 'A');
        modifiers |= Qt::ShiftModifier;
    } else if (character == '\r' || character == '\n')
        code = Qt::Key_Return;
    else if (character == QChar(0x1b))
        code = Qt::Key_Escape;
    else if (character == '\b' || character == QChar(0x7f))
        code = Qt::Key_Backspace;
    else if (character == '\t')
        code = Qt::Key_Tab;
    else
        code = QKeySequence(QString(character))[0].key();
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(code)));
}

void MenuItem::setKeyEquivalent(const QString& key)
{
    setKeyEquivalent(key, m_keyModifiers);
}

void MenuItem::setKeyEquivalent(const QString& key, ModifierFlags modifiers)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_keyEquivalent = key;
    m_keyModifiers = modifiers;
    applyKeyEquivalent();
}

void MenuItem::setKeyEquivalentModifierMask(ModifierFlags modifiers)
{
    setKeyEquivalent(m_keyEquivalent, modifiers);
}

void MenuItem::setShowsKeyEquivalentOnly(bool showsOnly)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_showsKeyEquivalentOnly = showsOnly;
    applyKeyEquivalent();
}

void MenuItem::setAlternateKeyEquivalents(QStringList keys)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_alternateKeys = std::move(keys);
    applyKeyEquivalent();
}

void MenuItem::applyKeyEquivalent()
{
    auto sequence = keySequence(m_keyEquivalent, m_keyModifiers);
    // Menus draw the shortcut of any context; a widget context ties it to the focus of
    // the widgets the item is in, which menus and menu bars hold only while the user
    // walks them with the keyboard, so the keys are shown and reach the window.
    setShortcutContext(m_showsKeyEquivalentOnly ? Qt::WidgetShortcut : Qt::WindowShortcut);
    QList<QKeySequence> sequences;
    if (!sequence.isEmpty()) {
        sequences.append(sequence);
        for (const auto& key : m_alternateKeys) {
            if (auto alternate = keySequence(key, m_keyModifiers); !alternate.isEmpty())
                sequences.append(alternate);
        }
    }
    setShortcuts(sequences);
    if (sequence.isEmpty() || m_showsKeyEquivalentOnly)
        KeyEquivalentValidator::shared().items.erase(this);
    else
        KeyEquivalentValidator::shared().items.insert(this);
}

Menu* MenuItem::menu() const
{
    return m_menu;
}

Menu* MenuItem::submenu() const
{
    return qobject_cast<Menu*>(QAction::menu<QMenu*>());
}

void MenuItem::setSubmenu(Menu* submenu)
{
    QAction::setMenu(static_cast<QMenu*>(submenu));
}

void MenuItem::validate()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_action.isEmpty())
        return;
    auto* target = Application::shared().target(m_action, m_target.get(), this);
    setEnabled(target && target->validate(this).value_or(true));
}

}
