#pragma once

#include <Qt>

#include <cstdint>

namespace platform::display {

// Modifier sets in the three forms the system meets:
// - Carbon hotkey masks (the stored form of hotkeys): command 256, shift 512,
//   caps lock 1024, option 2048, control 4096;
// - event modifier flags with the bit values events of the system carry
//   (caps lock 1 << 16 … command 1 << 20);
// - X core state masks and Qt keyboard modifiers.
// On a PC keyboard command is Ctrl, option is Alt, control is Super, shift is
// Shift and caps lock is Lock. Pure functions; safe from any thread.
namespace CarbonModifier {
inline constexpr std::int64_t command = 256;
inline constexpr std::int64_t shift = 512;
inline constexpr std::int64_t capsLock = 1024;
inline constexpr std::int64_t option = 2048;
inline constexpr std::int64_t control = 4096;
inline constexpr std::int64_t all = command | shift | capsLock | option | control;
}

using ModifierFlags = std::uint64_t;

namespace ModifierFlag {
inline constexpr ModifierFlags capsLock = 1ull << 16;
inline constexpr ModifierFlags shift = 1ull << 17;
inline constexpr ModifierFlags control = 1ull << 18;
inline constexpr ModifierFlags option = 1ull << 19;
inline constexpr ModifierFlags command = 1ull << 20;
inline constexpr ModifierFlags numericPad = 1ull << 21;
inline constexpr ModifierFlags help = 1ull << 22;
inline constexpr ModifierFlags function = 1ull << 23;
inline constexpr ModifierFlags deviceIndependentMask = 0xffff0000ull;
}

namespace XModifierMask {
inline constexpr std::uint16_t shift = 1 << 0;
inline constexpr std::uint16_t lock = 1 << 1;
inline constexpr std::uint16_t control = 1 << 2;
inline constexpr std::uint16_t mod1 = 1 << 3; // Alt on every common keymap
inline constexpr std::uint16_t mod2 = 1 << 4; // Num Lock on every common keymap
inline constexpr std::uint16_t mod4 = 1 << 6; // Super on every common keymap
}

// Bits outside the five masks or flags are dropped in every direction.
ModifierFlags modifierFlagsForCarbon(std::int64_t carbon);
std::int64_t carbonForModifierFlags(ModifierFlags flags);

std::uint16_t xStateForCarbon(std::int64_t carbon);
std::int64_t carbonForXState(std::uint32_t state);
ModifierFlags modifierFlagsForXState(std::uint32_t state);

// Qt has no caps-lock modifier, so caps lock is lost going to Qt.
Qt::KeyboardModifiers qtModifiersForCarbon(std::int64_t carbon);
std::int64_t carbonForQtModifiers(Qt::KeyboardModifiers modifiers);
ModifierFlags modifierFlagsForQtModifiers(Qt::KeyboardModifiers modifiers);

}
