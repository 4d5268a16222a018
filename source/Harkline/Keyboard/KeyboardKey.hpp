#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::display {
class KeyboardLayout;
struct Event;
}

namespace harkline {

// One physical key, by its macOS virtual key code (the numbering stored hotkeys
// use). A value type; names are read from the keyboard layout at the moment of
// the call, so every operation is safe from any thread.
struct KeyboardKey {
    std::int64_t rawValue = 0;

    constexpr KeyboardKey() = default;
    constexpr explicit KeyboardKey(std::int64_t raw)
        : rawValue(raw)
    {
    }
    static KeyboardKey fromEvent(const platform::display::Event& event);

    friend constexpr bool operator==(KeyboardKey, KeyboardKey) = default;

    enum class Layout {
        ascii,   // the first ASCII-capable group of the keyboard layout
        current, // the group the keyboard is switched to
    };

    // The layout data of that input source; absent without an X server.
    static std::shared_ptr<const platform::display::KeyboardLayout> pointer(Layout layout);

    struct Hash {
        std::size_t operator()(KeyboardKey key) const noexcept { return std::hash<std::int64_t>()(key.rawValue); }
    };
    using Names = std::unordered_map<KeyboardKey, std::string, Hash>;

    // The glyphs of the special keys, consulted before any layout.
    static const Names& names();

    std::optional<std::string> name() const;
    std::optional<std::string> name(const Names* custom) const;
    std::optional<std::string> name(Layout layout, const Names* custom) const;
    // A null layout means the ASCII-capable layout of the X server.
    std::optional<std::string> name(const platform::display::KeyboardLayout* layout, const Names* custom) const;

    // What the user reads: the key as Qt writes shortcuts on Linux. Named keys take
    // Qt's names ("Esc", "Space", "Return", "F5"), the others the character the
    // layout gives them ("6", "Ö"), keypad keys after "Num+". Empty for a key Qt has
    // no name for. A null layout is the X server's ASCII-capable layout, or the U.S.
    // layout when no server can be reached, so the text never depends on DISPLAY
    // being set.
    std::string description() const;
    std::string description(const platform::display::KeyboardLayout* layout) const;
    // The Qt key behind that text, with the keypad flag for keypad keys.
    std::optional<QKeyCombination> qtKey(const platform::display::KeyboardLayout* layout = nullptr) const;

    // Reverse lookups by name (case-insensitive; the lowest code wins).
    static std::optional<KeyboardKey> fromName(std::string_view name);
    static std::optional<KeyboardKey> fromName(std::string_view name, const Names* custom);
    static std::optional<KeyboardKey> fromName(std::string_view name, Layout layout, const Names* custom);
    static std::optional<KeyboardKey> fromName(std::string_view name, const platform::display::KeyboardLayout* layout,
        const Names* custom);

    // Letters, digits, punctuation and keypad keys: the ANSI key at that position.
    static const KeyboardKey a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z;
    static const KeyboardKey zero, one, two, three, four, five, six, seven, eight, nine;
    static const KeyboardKey equal, minus, rightBracket, leftBracket, quote, semicolon, backslash, comma, slash,
        period, grave;
    static const KeyboardKey keypadDecimal, keypadMultiply, keypadPlus, keypadClear, keypadDivide, keypadEnter,
        keypadMinus, keypadEquals, keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8,
        keypad9;
    static const KeyboardKey capsLock, command, control, option, shift, function, rightControl, rightOption,
        rightShift;
    static const KeyboardKey mute, volumeDown, volumeUp;
    static const KeyboardKey deleteKey, forwardDelete, downArrow, upArrow, leftArrow, rightArrow, end, home, pageDown,
        pageUp, escape, help, returnKey, space, tab;
    static const KeyboardKey f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19,
        f20;
};

inline constexpr KeyboardKey KeyboardKey::a { 0 };
inline constexpr KeyboardKey KeyboardKey::s { 1 };
inline constexpr KeyboardKey KeyboardKey::d { 2 };
inline constexpr KeyboardKey KeyboardKey::f { 3 };
inline constexpr KeyboardKey KeyboardKey::h { 4 };
inline constexpr KeyboardKey KeyboardKey::g { 5 };
inline constexpr KeyboardKey KeyboardKey::z { 6 };
inline constexpr KeyboardKey KeyboardKey::x { 7 };
inline constexpr KeyboardKey KeyboardKey::c { 8 };
inline constexpr KeyboardKey KeyboardKey::v { 9 };
inline constexpr KeyboardKey KeyboardKey::b { 11 };
inline constexpr KeyboardKey KeyboardKey::q { 12 };
inline constexpr KeyboardKey KeyboardKey::w { 13 };
inline constexpr KeyboardKey KeyboardKey::e { 14 };
inline constexpr KeyboardKey KeyboardKey::r { 15 };
inline constexpr KeyboardKey KeyboardKey::y { 16 };
inline constexpr KeyboardKey KeyboardKey::t { 17 };
inline constexpr KeyboardKey KeyboardKey::one { 18 };
inline constexpr KeyboardKey KeyboardKey::two { 19 };
inline constexpr KeyboardKey KeyboardKey::three { 20 };
inline constexpr KeyboardKey KeyboardKey::four { 21 };
inline constexpr KeyboardKey KeyboardKey::six { 22 };
inline constexpr KeyboardKey KeyboardKey::five { 23 };
inline constexpr KeyboardKey KeyboardKey::equal { 24 };
inline constexpr KeyboardKey KeyboardKey::nine { 25 };
inline constexpr KeyboardKey KeyboardKey::seven { 26 };
inline constexpr KeyboardKey KeyboardKey::minus { 27 };
inline constexpr KeyboardKey KeyboardKey::eight { 28 };
inline constexpr KeyboardKey KeyboardKey::zero { 29 };
inline constexpr KeyboardKey KeyboardKey::rightBracket { 30 };
inline constexpr KeyboardKey KeyboardKey::o { 31 };
inline constexpr KeyboardKey KeyboardKey::u { 32 };
inline constexpr KeyboardKey KeyboardKey::leftBracket { 33 };
inline constexpr KeyboardKey KeyboardKey::i { 34 };
inline constexpr KeyboardKey KeyboardKey::p { 35 };
inline constexpr KeyboardKey KeyboardKey::returnKey { 36 };
inline constexpr KeyboardKey KeyboardKey::l { 37 };
inline constexpr KeyboardKey KeyboardKey::j { 38 };
inline constexpr KeyboardKey KeyboardKey::quote { 39 };
inline constexpr KeyboardKey KeyboardKey::k { 40 };
inline constexpr KeyboardKey KeyboardKey::semicolon { 41 };
inline constexpr KeyboardKey KeyboardKey::backslash { 42 };
inline constexpr KeyboardKey KeyboardKey::comma { 43 };
inline constexpr KeyboardKey KeyboardKey::slash { 44 };
inline constexpr KeyboardKey KeyboardKey::n { 45 };
inline constexpr KeyboardKey KeyboardKey::m { 46 };
inline constexpr KeyboardKey KeyboardKey::period { 47 };
inline constexpr KeyboardKey KeyboardKey::tab { 48 };
inline constexpr KeyboardKey KeyboardKey::space { 49 };
inline constexpr KeyboardKey KeyboardKey::grave { 50 };
inline constexpr KeyboardKey KeyboardKey::deleteKey { 51 };
inline constexpr KeyboardKey KeyboardKey::escape { 53 };
inline constexpr KeyboardKey KeyboardKey::command { 55 };
inline constexpr KeyboardKey KeyboardKey::shift { 56 };
inline constexpr KeyboardKey KeyboardKey::capsLock { 57 };
inline constexpr KeyboardKey KeyboardKey::option { 58 };
inline constexpr KeyboardKey KeyboardKey::control { 59 };
inline constexpr KeyboardKey KeyboardKey::rightShift { 60 };
inline constexpr KeyboardKey KeyboardKey::rightOption { 61 };
inline constexpr KeyboardKey KeyboardKey::rightControl { 62 };
inline constexpr KeyboardKey KeyboardKey::function { 63 };
inline constexpr KeyboardKey KeyboardKey::f17 { 64 };
inline constexpr KeyboardKey KeyboardKey::keypadDecimal { 65 };
inline constexpr KeyboardKey KeyboardKey::keypadMultiply { 67 };
inline constexpr KeyboardKey KeyboardKey::keypadPlus { 69 };
inline constexpr KeyboardKey KeyboardKey::keypadClear { 71 };
inline constexpr KeyboardKey KeyboardKey::volumeUp { 72 };
inline constexpr KeyboardKey KeyboardKey::volumeDown { 73 };
inline constexpr KeyboardKey KeyboardKey::mute { 74 };
inline constexpr KeyboardKey KeyboardKey::keypadDivide { 75 };
inline constexpr KeyboardKey KeyboardKey::keypadEnter { 76 };
inline constexpr KeyboardKey KeyboardKey::keypadMinus { 78 };
inline constexpr KeyboardKey KeyboardKey::f18 { 79 };
inline constexpr KeyboardKey KeyboardKey::f19 { 80 };
inline constexpr KeyboardKey KeyboardKey::keypadEquals { 81 };
inline constexpr KeyboardKey KeyboardKey::keypad0 { 82 };
inline constexpr KeyboardKey KeyboardKey::keypad1 { 83 };
inline constexpr KeyboardKey KeyboardKey::keypad2 { 84 };
inline constexpr KeyboardKey KeyboardKey::keypad3 { 85 };
inline constexpr KeyboardKey KeyboardKey::keypad4 { 86 };
inline constexpr KeyboardKey KeyboardKey::keypad5 { 87 };
inline constexpr KeyboardKey KeyboardKey::keypad6 { 88 };
inline constexpr KeyboardKey KeyboardKey::keypad7 { 89 };
inline constexpr KeyboardKey KeyboardKey::f20 { 90 };
inline constexpr KeyboardKey KeyboardKey::keypad8 { 91 };
inline constexpr KeyboardKey KeyboardKey::keypad9 { 92 };
inline constexpr KeyboardKey KeyboardKey::f5 { 96 };
inline constexpr KeyboardKey KeyboardKey::f6 { 97 };
inline constexpr KeyboardKey KeyboardKey::f7 { 98 };
inline constexpr KeyboardKey KeyboardKey::f3 { 99 };
inline constexpr KeyboardKey KeyboardKey::f8 { 100 };
inline constexpr KeyboardKey KeyboardKey::f9 { 101 };
inline constexpr KeyboardKey KeyboardKey::f11 { 103 };
inline constexpr KeyboardKey KeyboardKey::f13 { 105 };
inline constexpr KeyboardKey KeyboardKey::f16 { 106 };
inline constexpr KeyboardKey KeyboardKey::f14 { 107 };
inline constexpr KeyboardKey KeyboardKey::f10 { 109 };
inline constexpr KeyboardKey KeyboardKey::f12 { 111 };
inline constexpr KeyboardKey KeyboardKey::f15 { 113 };
inline constexpr KeyboardKey KeyboardKey::help { 114 };
inline constexpr KeyboardKey KeyboardKey::home { 115 };
inline constexpr KeyboardKey KeyboardKey::pageUp { 116 };
inline constexpr KeyboardKey KeyboardKey::forwardDelete { 117 };
inline constexpr KeyboardKey KeyboardKey::f4 { 118 };
inline constexpr KeyboardKey KeyboardKey::end { 119 };
inline constexpr KeyboardKey KeyboardKey::f2 { 120 };
inline constexpr KeyboardKey KeyboardKey::pageDown { 121 };
inline constexpr KeyboardKey KeyboardKey::f1 { 122 };
inline constexpr KeyboardKey KeyboardKey::leftArrow { 123 };
inline constexpr KeyboardKey KeyboardKey::rightArrow { 124 };
inline constexpr KeyboardKey KeyboardKey::downArrow { 125 };
inline constexpr KeyboardKey KeyboardKey::upArrow { 126 };

}

template <>
struct std::hash<harkline::KeyboardKey> {
    std::size_t operator()(harkline::KeyboardKey key) const noexcept { return harkline::KeyboardKey::Hash()(key); }
};
