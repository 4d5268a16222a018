#include "Harkline/Keyboard/KeyboardModifier.hpp"

#include "Platform/Display/Event.hpp"

#include <QCoreApplication>
#include <QString>

namespace harkline {

KeyboardModifier KeyboardModifier::fromModifierFlags(platform::display::ModifierFlags flags)
{
    return KeyboardModifier(platform::display::carbonForModifierFlags(flags));
}

KeyboardModifier KeyboardModifier::fromEvent(const platform::display::Event& event)
{
    return fromModifierFlags(event.modifierFlags);
}

std::vector<KeyboardKey> KeyboardModifier::keys() const
{
    static constexpr std::pair<KeyboardModifier, KeyboardKey> order[] = {
        { controlKey, KeyboardKey::control },
        { optionKey, KeyboardKey::option },
        { capsLockKey, KeyboardKey::capsLock },
        { shiftKey, KeyboardKey::shift },
        { commandKey, KeyboardKey::command },
    };
    std::vector<KeyboardKey> keys;
    for (const auto& [mask, key] : order) {
        if (contains(mask))
            keys.push_back(key);
    }
    return keys;
}

std::optional<std::string> KeyboardModifier::name() const
{
    std::string text;
    for (auto key : keys())
        text += key.name(KeyboardKey::Layout::ascii, &KeyboardKey::names()).value_or(std::string());
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string KeyboardModifier::description() const
{
    // Qt's own words and order for the modifiers of a shortcut.
    static constexpr std::pair<Qt::KeyboardModifier, const char*> words[] = {
        { Qt::MetaModifier, "Meta" },
        { Qt::ControlModifier, "Ctrl" },
        { Qt::AltModifier, "Alt" },
        { Qt::ShiftModifier, "Shift" },
    };
    const auto held = qtModifiers();
    QString text;
    for (const auto& [modifier, word] : words) {
        if (!held.testFlag(modifier))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('+');
        text += QCoreApplication::translate("QShortcut", word);
    }
    return text.toStdString();
}

Qt::KeyboardModifiers KeyboardModifier::qtModifiers() const
{
    return platform::display::qtModifiersForCarbon(rawValue);
}

platform::display::ModifierFlags KeyboardModifier::modifierFlags() const
{
    return platform::display::modifierFlagsForCarbon(rawValue);
}

}
