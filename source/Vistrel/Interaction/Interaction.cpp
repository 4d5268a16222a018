#include "Vistrel/Interaction/Interaction.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/Event.hpp"

namespace vistrel {

using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using platform::display::EventType;

std::optional<KeyboardInteraction> KeyboardInteraction::make(const platform::display::Event& event,
    const platform::display::KeyboardLayout* layout)
{
    // Caps lock never shows.
    auto modifier = KeyboardModifier::fromEvent(event).sanitized();
    if (event.type == EventType::flagsChanged)
        return KeyboardInteraction {Kind::modifier, modifier.name().value_or("")};
    if (event.type != EventType::keyDown)
        return std::nullopt;
    auto key = KeyboardKey::fromEvent(event);
    auto modifierName = modifier.name();
    auto keyName = key.name(layout, &KeyboardKey::names());
    if (!modifier.isEmpty() && modifier != KeyboardModifier::shiftKey && modifierName && keyName)
        return KeyboardInteraction {Kind::hotkey, *modifierName + *keyName};
    const auto& special = KeyboardKey::names();
    auto entry = special.find(key);
    if (entry != special.end() && event.characters.empty())
        return KeyboardInteraction {Kind::universal, modifierName ? *modifierName + entry->second : entry->second};
    std::string text = entry != special.end() ? entry->second : event.characters;
    if (text.empty())
        return std::nullopt;
    return KeyboardInteraction {Kind::localized, text};
}

std::optional<MouseInteraction> MouseInteraction::make(const platform::display::Event& event, petrin::Point origin)
{
    if (event.type != EventType::leftMouseDown && event.type != EventType::rightMouseDown
        && event.type != EventType::otherMouseDown)
        return std::nullopt;
    auto global = platform::display::Coordinates::rootToGlobal(
        platform::graphics::Point {event.screenLocation.x, event.screenLocation.y});
    return MouseInteraction {{global.x - origin.x, global.y - origin.y}};
}

}
