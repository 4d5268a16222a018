#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::display {

// A compiled keyboard layout (an xkbcommon keymap with one chosen group) that
// tells which character a key gives by itself: the unshifted level of its group,
// a dead key as its spacing character. Immutable, so shareable between threads.
//
// `fromServer` reads the layout of the X server named by DISPLAY at the moment of
// the call; the compiled keymap is reused until the server reports a keymap change.
// `fromNames` compiles a layout from its names with no server at all.
class KeyboardLayout {
public:
    enum class Source {
        asciiCapable, // the first group whose letter keys give the ASCII letters
        current,      // the group the keyboard is switched to right now
    };

    // Absent when no X server can be reached or it has no keyboard extension.
    static std::shared_ptr<const KeyboardLayout> fromServer(Source source);
    // Layout and variant names as in setxkbmap ("us", "de", "ru,us"); absent when
    // the names do not compile.
    static std::shared_ptr<const KeyboardLayout> fromNames(const std::string& layout,
        const std::string& variant = {}, Source source = Source::asciiCapable);

    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // UTF-8 text of the key, or absent when it gives no character.
    std::optional<std::string> textForXKeycode(std::uint32_t keycode) const;
    std::optional<std::string> textForMacKey(std::int64_t macCode) const;

    std::uint32_t group() const { return m_group; }
    std::string groupName() const;

    struct Keymap;

private:
    KeyboardLayout(std::shared_ptr<Keymap> keymap, std::uint32_t group);
    static std::shared_ptr<const KeyboardLayout> choose(std::shared_ptr<Keymap> keymap,
        Source source, std::uint32_t currentGroup);

    std::shared_ptr<Keymap> m_keymap;
    std::uint32_t m_group;
};

}
