#pragma once

#include "Harkline/Keyboard/KeyboardKey.hpp"

#include "Platform/Display/Modifiers.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace harkline {

// A set of modifier keys in the Carbon hotkey masks (command 256, shift 512,
// caps lock 1024, option 2048, control 4096). Every bit of the raw value is kept.
// A value type, safe from any thread.
struct KeyboardModifier {
    std::int64_t rawValue = 0;

    constexpr KeyboardModifier() = default;
    constexpr explicit KeyboardModifier(std::int64_t raw)
        : rawValue(raw)
    {
    }
    constexpr KeyboardModifier(std::initializer_list<KeyboardModifier> members)
    {
        for (auto member : members)
            rawValue |= member.rawValue;
    }
    static KeyboardModifier fromModifierFlags(platform::display::ModifierFlags flags);
    static KeyboardModifier fromEvent(const platform::display::Event& event);

    static const KeyboardModifier none, commandKey, shiftKey, capsLockKey, optionKey, controlKey;

    friend constexpr bool operator==(KeyboardModifier, KeyboardModifier) = default;

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(KeyboardModifier member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isSubset(KeyboardModifier other) const { return (rawValue & ~other.rawValue) == 0; }
    constexpr bool isSuperset(KeyboardModifier other) const { return other.isSubset(*this); }
    constexpr bool isDisjoint(KeyboardModifier other) const { return (rawValue & other.rawValue) == 0; }
    constexpr KeyboardModifier unionWith(KeyboardModifier other) const { return KeyboardModifier(rawValue | other.rawValue); }
    constexpr KeyboardModifier intersection(KeyboardModifier other) const { return KeyboardModifier(rawValue & other.rawValue); }
    constexpr KeyboardModifier symmetricDifference(KeyboardModifier other) const { return KeyboardModifier(rawValue ^ other.rawValue); }
    constexpr KeyboardModifier subtracting(KeyboardModifier other) const { return KeyboardModifier(rawValue & ~other.rawValue); }
    constexpr void insert(KeyboardModifier member) { rawValue |= member.rawValue; }
    constexpr void remove(KeyboardModifier member) { rawValue &= ~member.rawValue; }
    constexpr void update(KeyboardModifier member) { rawValue |= member.rawValue; }

    friend constexpr KeyboardModifier operator|(KeyboardModifier a, KeyboardModifier b) { return a.unionWith(b); }
    friend constexpr KeyboardModifier operator&(KeyboardModifier a, KeyboardModifier b) { return a.intersection(b); }

    // Only the keys a shortcut may hold: command, option, shift and control (caps lock
    // and every other bit dropped).
    constexpr KeyboardModifier sanitized() const;

    // The modifier keys of the set, in the order control, option, caps lock, shift, command.
    std::vector<KeyboardKey> keys() const;
    // Their glyphs joined ("⇧⌘"); absent for a set without any of the five masks.
    std::optional<std::string> name() const;
    // What the user reads: Qt's names on Linux in Qt's order, command as "Ctrl",
    // option "Alt", control "Meta", shift "Shift" ("Ctrl+Shift"); caps lock, which
    // Qt has no modifier for, is left out. Empty for a set without those four.
    std::string description() const;
    Qt::KeyboardModifiers qtModifiers() const;

    platform::display::ModifierFlags modifierFlags() const;
};

inline constexpr KeyboardModifier KeyboardModifier::none { 0 };
inline constexpr KeyboardModifier KeyboardModifier::commandKey { platform::display::CarbonModifier::command };
inline constexpr KeyboardModifier KeyboardModifier::shiftKey { platform::display::CarbonModifier::shift };
inline constexpr KeyboardModifier KeyboardModifier::capsLockKey { platform::display::CarbonModifier::capsLock };
inline constexpr KeyboardModifier KeyboardModifier::optionKey { platform::display::CarbonModifier::option };
inline constexpr KeyboardModifier KeyboardModifier::controlKey { platform::display::CarbonModifier::control };

constexpr KeyboardModifier KeyboardModifier::sanitized() const
{
    return intersection({ commandKey, optionKey, shiftKey, controlKey });
}

}

template <>
struct std::hash<harkline::KeyboardModifier> {
    std::size_t operator()(harkline::KeyboardModifier modifier) const noexcept
    {
        return std::hash<std::int64_t>()(modifier.rawValue);
    }
};
