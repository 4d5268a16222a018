#include "Vistrel/Selector/Selector.Manager.Keyboard.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Platform/Display/CurrentInput.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/Display/KeyCodes.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Vistrel.hpp"

#include "Vistrel/Selector/Selector.UI.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace vistrel {

using harkline::KeyboardKey;
using harkline::KeyboardModifier;

namespace {

namespace Key {
constexpr std::int64_t a = 0;
constexpr std::int64_t d = 2;
constexpr std::int64_t space = 49;
constexpr std::int64_t escape = 53;
constexpr std::int64_t leftArrow = 123;
constexpr std::int64_t rightArrow = 124;
constexpr std::int64_t downArrow = 125;
constexpr std::int64_t upArrow = 126;
}

// The selection's screen; without one the screen under the pointer, else the main one.
ScreenPtr screenFor(const std::optional<ScreenSelection>& selection)
{
    if (selection)
        return selection->screen();
    if (auto screen = Screen::containing(Screen::mouseLocation()))
        return screen;
    return Screen::main();
}

}

std::shared_ptr<ScreenSelectorKeyboardManager> ScreenSelectorKeyboardManager::make(std::shared_ptr<ScreenRecordingSessionManager> sessions,
    std::optional<ModifierSource> modifiers)
{
    if (!modifiers) {
        modifiers = ModifierSource {[] { return KeyboardModifier::fromModifierFlags(platform::display::currentModifierFlags()); },
            [] { return platform::display::isCapsLockOn(); }};
    }
    auto manager = std::shared_ptr<ScreenSelectorKeyboardManager>(new ScreenSelectorKeyboardManager(std::move(sessions), *modifiers));
    std::weak_ptr<ScreenSelectorKeyboardManager> weak = manager;
    manager->m_keyDownObserver->add(
        platform::display::EventMasks::keyDown,
        [weak](const platform::display::Event& event) -> std::optional<platform::display::Event> {
            if (auto self = weak.lock())
                return self->handleLocalKeyDown(event);
            return std::nullopt;
        },
        [weak](const platform::display::Event& event) {
            if (auto self = weak.lock())
                self->handleKeyDown(event);
        });
    return manager;
}

ScreenSelectorKeyboardManager::ScreenSelectorKeyboardManager(std::shared_ptr<ScreenRecordingSessionManager> sessions, ModifierSource modifiers)
    : m_keyDownObserver(harkline::EventObserver::make())
    , m_sessions(std::move(sessions))
    , m_modifiers(std::move(modifiers))
{
}

void ScreenSelectorKeyboardManager::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    m_keyDownObserver->setActive(enabled);
}

KeyboardModifier ScreenSelectorKeyboardManager::currentModifiers() const
{
    auto flags = m_modifiers.flags();
    if (flags.contains(KeyboardModifier::capsLockKey) || !flags.contains(KeyboardModifier::commandKey))
        return flags;
    if (m_modifiers.isCapsLockOn())
        flags.insert(KeyboardModifier::capsLockKey);
    return flags;
}

std::optional<ScreenSelectorKeyboardManager::Adjustment> ScreenSelectorKeyboardManager::adjustment(const platform::display::Event& event) const
{
    const auto key = KeyboardKey::fromEvent(event);
    const auto held = KeyboardModifier::fromEvent(event) | currentModifiers();
    const double step = held.contains(KeyboardModifier::capsLockKey) || held.contains(KeyboardModifier::shiftKey) ? 10.0 : 1.0;
    const auto rest = held.subtracting(KeyboardModifier::capsLockKey | KeyboardModifier::shiftKey);
    SelectionAttribute attribute;
    if (rest.isEmpty())
        attribute = SelectionAttribute::origin;
    else if (rest == KeyboardModifier::commandKey || rest == (KeyboardModifier::commandKey | KeyboardModifier::optionKey))
        attribute = SelectionAttribute::size;
    else
        return std::nullopt;
    switch (key.rawValue) {
    case Key::upArrow:
        return Adjustment {attribute, ScreenSelector::Axis::vertical, -step};
    case Key::downArrow:
        return Adjustment {attribute, ScreenSelector::Axis::vertical, step};
    case Key::leftArrow:
        return Adjustment {attribute, ScreenSelector::Axis::horizontal, -step};
    case Key::rightArrow:
        return Adjustment {attribute, ScreenSelector::Axis::horizontal, step};
    default:
        return std::nullopt;
    }
}

std::optional<platform::display::Event> ScreenSelectorKeyboardManager::handleLocalKeyDown(const platform::display::Event& event)
{
    switch (keyOwner()) {
    case KeyOwner::field:
        // Escape ends the edit, and only the edit: the session goes on.
        if (KeyboardKey::fromEvent(event).rawValue == Key::escape) {
            if (auto* field = QApplication::focusWidget())
                field->clearFocus();
            return std::nullopt;
        }
        return event;
    case KeyOwner::window:
        return event;
    case KeyOwner::selector:
        break;
    }
    handleKeyDown(event);
    return std::nullopt;
}

ScreenSelectorKeyboardManager::KeyOwner ScreenSelectorKeyboardManager::keyOwner()
{
    auto* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QTextEdit*>(focus)
        || qobject_cast<QPlainTextEdit*>(focus))
        return KeyOwner::field;
    // A window the selector's own windows opened (the capture settings, their help)
    // is worked with the keyboard like any window while it is the active one.
    auto* active = QApplication::activeWindow();
    if (!active || dynamic_cast<ScreenSelectorWindow*>(active))
        return KeyOwner::selector;
    for (auto* parent = active->windowHandle() ? active->windowHandle()->transientParent() : nullptr; parent; parent = parent->transientParent()) {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == parent && dynamic_cast<ScreenSelectorWindow*>(widget))
                return KeyOwner::window;
        }
    }
    return KeyOwner::selector;
}

void ScreenSelectorKeyboardManager::handleKeyDown(const platform::display::Event& event)
{
    auto sessions = m_sessions ? m_sessions : ScreenRecordingSessionManager::defaultInstance();
    auto session = sessions->selectingSession();
    if (!session)
        return;
    const auto key = KeyboardKey::fromEvent(event);
    const auto modifiers = KeyboardModifier::fromEvent(event).subtracting(KeyboardModifier::capsLockKey);
    auto selector = session->selector();
    const auto selection = selector ? selector->selection() : std::nullopt;

    std::function<void()> action;
    if (key.rawValue == Key::escape) {
        action = [session] { session->cancel(); };
    } else if (key.rawValue == Key::space && selection) {
        action = [session] { session->record(); };
    } else if (key.rawValue == Key::a && modifiers == KeyboardModifier::commandKey && selector && screenFor(selection)) {
        auto screen = screenFor(selection);
        action = [selector, screen] { selector->setSelection(ScreenSelection::withGlobal(Screen::frame(screen), screen)); };
    } else if (key.rawValue == Key::d && modifiers == KeyboardModifier::commandKey && selector) {
        action = [selector] { selector->setSelection(std::nullopt); };
    } else if (auto change = selector ? adjustment(event) : std::nullopt) {
        const bool centered = modifiers.contains(KeyboardModifier::optionKey);
        action = [selector, change = *change, centered] {
            if (change.attribute == SelectionAttribute::origin)
                selector->move(change.axis, change.amount);
            else
                selector->resize(change.axis, change.amount, centered);
        };
    } else {
        return;
    }
    logEvent([&] {
        if (modifiers.isEmpty())
            return "Pressed " + key.description() + " key captured in " + description() + ".";
        return "Pressed " + key.description() + " key with " + modifiers.description() + " modifier captured in " + description() + ".";
    });
    action();
}

}
