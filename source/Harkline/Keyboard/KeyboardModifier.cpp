#include "Harkline/Keyboard/KeyboardModifier.hpp"

#include "Platform/Display/Event.hpp"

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
    return name().value_or(std::string());
}

platform::display::ModifierFlags KeyboardModifier::modifierFlags() const
{
    return platform::display::modifierFlagsForCarbon(rawValue);
}

}
