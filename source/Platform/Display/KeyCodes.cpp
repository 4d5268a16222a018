#include "Platform/Display/KeyCodes.hpp"

#include <algorithm>
#include <array>

namespace platform::display {

namespace {

// macOS virtual key code → evdev code (linux/input-event-codes.h). Modifier keys
// follow the house modifier mapping: command sits on Ctrl, option on Alt, control
// on Super, so that a stored ⌘ hotkey is pressed with Ctrl on a PC keyboard.
constexpr std::array<KeyCodeEntry, 120> table { {
    { 0, 30 },    // a
    { 1, 31 },    // s
    { 2, 32 },    // d
    { 3, 33 },    // f
    { 4, 35 },    // h
    { 5, 34 },    // g
    { 6, 44 },    // z
    { 7, 45 },    // x
    { 8, 46 },    // c
    { 9, 47 },    // v
    { 10, 86 },   // ISO section (the 102nd key)
    { 11, 48 },   // b
    { 12, 16 },   // q
    { 13, 17 },   // w
    { 14, 18 },   // e
    { 15, 19 },   // r
    { 16, 21 },   // y
    { 17, 20 },   // t
    { 18, 2 },    // 1
    { 19, 3 },    // 2
    { 20, 4 },    // 3
    { 21, 5 },    // 4
    { 22, 7 },    // 6
    { 23, 6 },    // 5
    { 24, 13 },   // =
    { 25, 10 },   // 9
    { 26, 8 },    // 7
    { 27, 12 },   // -
    { 28, 9 },    // 8
    { 29, 11 },   // 0
    { 30, 27 },   // ]
    { 31, 24 },   // o
    { 32, 22 },   // u
    { 33, 26 },   // [
    { 34, 23 },   // i
    { 35, 25 },   // p
    { 36, 28 },   // return
    { 37, 38 },   // l
    { 38, 36 },   // j
    { 39, 40 },   // '
    { 40, 37 },   // k
    { 41, 39 },   // ;
    { 42, 43 },   // backslash
    { 43, 51 },   // ,
    { 44, 53 },   // /
    { 45, 49 },   // n
    { 46, 50 },   // m
    { 47, 52 },   // .
    { 48, 15 },   // tab
    { 49, 57 },   // space
    { 50, 41 },   // `
    { 51, 14 },   // delete (backspace)
    { 53, 1 },    // escape
    { 54, 97 },   // right command → right Ctrl
    { 55, 29 },   // command → left Ctrl
    { 56, 42 },   // shift
    { 57, 58 },   // caps lock
    { 58, 56 },   // option → left Alt
    { 59, 125 },  // control → left Super
    { 60, 54 },   // right shift
    { 61, 100 },  // right option → right Alt
    { 62, 126 },  // right control → right Super
    { 63, 464 },  // function (KEY_FN; no X keycode)
    { 64, 187 },  // F17
    { 65, 83 },   // keypad .
    { 67, 55 },   // keypad *
    { 69, 78 },   // keypad +
    { 71, 69 },   // keypad clear, where PC keyboards have Num Lock
    { 72, 115 },  // volume up
    { 73, 114 },  // volume down
    { 74, 113 },  // mute
    { 75, 98 },   // keypad /
    { 76, 96 },   // keypad enter
    { 78, 74 },   // keypad -
    { 79, 188 },  // F18
    { 80, 189 },  // F19
    { 81, 117 },  // keypad =
    { 82, 82 },   // keypad 0
    { 83, 79 },   // keypad 1
    { 84, 80 },   // keypad 2
    { 85, 81 },   // keypad 3
    { 86, 75 },   // keypad 4
    { 87, 76 },   // keypad 5
    { 88, 77 },   // keypad 6
    { 89, 71 },   // keypad 7
    { 90, 190 },  // F20
    { 91, 72 },   // keypad 8
    { 92, 73 },   // keypad 9
    { 93, 124 },  // JIS yen
    { 94, 89 },   // JIS underscore (ro)
    { 95, 95 },   // JIS keypad comma
    { 96, 63 },   // F5
    { 97, 64 },   // F6
    { 98, 65 },   // F7
    { 99, 61 },   // F3
    { 100, 66 },  // F8
    { 101, 67 },  // F9
    { 102, 123 }, // JIS eisu
    { 103, 87 },  // F11
    { 104, 122 }, // JIS kana
    { 105, 183 }, // F13
    { 106, 186 }, // F16
    { 107, 184 }, // F14
    { 109, 68 },  // F10
    { 110, 127 }, // contextual menu (compose)
    { 111, 88 },  // F12
    { 113, 185 }, // F15
    { 114, 110 }, // help, where PC keyboards have Insert
    { 115, 102 }, // home
    { 116, 104 }, // page up
    { 117, 111 }, // forward delete
    { 118, 62 },  // F4
    { 119, 107 }, // end
    { 120, 60 },  // F2
    { 121, 109 }, // page down
    { 122, 59 },  // F1
    { 123, 105 }, // left arrow
    { 124, 106 }, // right arrow
    { 125, 108 }, // down arrow
    { 126, 103 }, // up arrow
} };

constexpr std::uint32_t xKeycodeOffset = 8;
constexpr std::uint32_t xKeycodeMax = 255;

const KeyCodeEntry* entryForMac(std::int64_t macCode)
{
    auto it = std::lower_bound(table.begin(), table.end(), macCode,
        [](const KeyCodeEntry& entry, std::int64_t code) { return entry.macCode < code; });
    if (it == table.end() || it->macCode != macCode)
        return nullptr;
    return &*it;
}

}

std::span<const KeyCodeEntry> keyCodeTable()
{
    return table;
}

std::optional<std::uint16_t> evdevCodeForMacKey(std::int64_t macCode)
{
    if (auto* entry = entryForMac(macCode))
        return entry->evdevCode;
    return std::nullopt;
}

std::optional<std::uint8_t> xKeycodeForMacKey(std::int64_t macCode)
{
    auto* entry = entryForMac(macCode);
    if (!entry || entry->evdevCode + xKeycodeOffset > xKeycodeMax)
        return std::nullopt;
    return static_cast<std::uint8_t>(entry->evdevCode + xKeycodeOffset);
}

std::optional<std::uint16_t> macKeyForEvdevCode(std::uint32_t evdevCode)
{
    for (const auto& entry : table) {
        if (entry.evdevCode == evdevCode)
            return entry.macCode;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> macKeyForXKeycode(std::uint32_t xKeycode)
{
    if (xKeycode < xKeycodeOffset || xKeycode > xKeycodeMax)
        return std::nullopt;
    return macKeyForEvdevCode(xKeycode - xKeycodeOffset);
}

}
