#include "Harkline/Keyboard/KeyboardHotkey.hpp"

#include "Platform/Display/Event.hpp"

namespace harkline {

std::optional<KeyboardHotkey> KeyboardHotkey::fromEvent(const platform::display::Event& event)
{
    if (!event.isKeyEvent())
        return std::nullopt;
    return KeyboardHotkey(KeyboardKey::fromEvent(event), KeyboardModifier::fromEvent(event));
}

std::string KeyboardHotkey::description() const
{
    return modifier.name().value_or(std::string()) + key.name().value_or(std::string());
}

}
