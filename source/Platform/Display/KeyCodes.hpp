#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::display {

// The one table between the three numberings of a physical key: the macOS virtual
// key code that stored hotkeys and key events of the system use, the Linux evdev
// code of the same position, and the X keycode (evdev + 8) that the X server uses.
// Every macOS code from 0 to 127 that names a physical key is in it. Pure data;
// safe from any thread.
struct KeyCodeEntry {
    std::uint16_t macCode;
    std::uint16_t evdevCode;
};

// Entries in ascending macOS code order.
std::span<const KeyCodeEntry> keyCodeTable();

std::optional<std::uint16_t> evdevCodeForMacKey(std::int64_t macCode);
// Absent also for keys whose evdev code lies beyond the X keycode range (the Fn key).
std::optional<std::uint8_t> xKeycodeForMacKey(std::int64_t macCode);
std::optional<std::uint16_t> macKeyForEvdevCode(std::uint32_t evdevCode);
std::optional<std::uint16_t> macKeyForXKeycode(std::uint32_t xKeycode);

}
