#pragma once

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace harkline {

// A key with a modifier set. Its whole state is one integer, key | modifier << 16,
// the form in which hotkeys are stored and compared. A value type.
struct KeyboardHotkey {
    KeyboardKey key;
    KeyboardModifier modifier;

    constexpr KeyboardHotkey() = default;
    constexpr KeyboardHotkey(KeyboardKey key, KeyboardModifier modifier)
        : key(key)
        , modifier(modifier)
    {
    }
    // The low 16 bits are the key; the rest, shifted down with its sign, the modifier.
    constexpr explicit KeyboardHotkey(std::int64_t raw)
        : key(raw & 0xffff)
        , modifier(raw >> 16)
    {
    }
    // Absent for events other than key down, key up and flags changed.
    static std::optional<KeyboardHotkey> fromEvent(const platform::display::Event& event);

    constexpr std::int64_t rawValue() const
    {
        return key.rawValue | static_cast<std::int64_t>(static_cast<std::uint64_t>(modifier.rawValue) << 16);
    }

    friend constexpr bool operator==(const KeyboardHotkey& a, const KeyboardHotkey& b)
    {
        return a.rawValue() == b.rawValue();
    }

    // The integer form 0 is how a hotkey the user removed is stored.
    constexpr bool isNone() const { return rawValue() == 0; }

    // What the user reads everywhere a hotkey shows, in Qt's words for shortcuts on
    // Linux: QKeySequence's native text of the key and modifiers ("Ctrl+Shift+6",
    // "Meta+Alt+F5", "Ctrl+Esc"); the key is named as in KeyboardKey::description.
    // Empty for a removed hotkey.
    std::string description() const;
    std::string description(const platform::display::KeyboardLayout* layout) const;
};

}

template <>
struct std::hash<harkline::KeyboardHotkey> {
    std::size_t operator()(const harkline::KeyboardHotkey& hotkey) const noexcept
    {
        return std::hash<std::int64_t>()(hotkey.rawValue());
    }
};
