#include "Harkline/Keyboard/KeyboardKey.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/KeyboardLayout.hpp"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <algorithm>

namespace harkline {

namespace {

using platform::display::KeyboardLayout;

std::string upperCased(const std::string& text)
{
    // QString::toUpper is the full, locale-independent Unicode mapping.
    return QString::fromStdString(text).toUpper().toStdString();
}

const std::string* customName(KeyboardKey key, const KeyboardKey::Names* custom)
{
    if (!custom || custom->empty())
        return nullptr;
    auto it = custom->find(key);
    return it == custom->end() ? nullptr : &it->second;
}

// The name through an already chosen layout; a null layout names only custom keys.
std::optional<std::string> nameThrough(KeyboardKey key, const KeyboardLayout* layout, const KeyboardKey::Names* custom)
{
    if (auto* text = customName(key, custom))
        return *text;
    if (!layout || key.rawValue < 0 || key.rawValue > 0xffff)
        return std::nullopt;
    auto text = layout->textForMacKey(key.rawValue);
    if (!text)
        return std::nullopt;
    return upperCased(*text);
}

// Keys Qt knows by name; every other key is named by the character its layout gives.
std::optional<Qt::Key> namedQtKey(KeyboardKey key)
{
    static const std::unordered_map<KeyboardKey, Qt::Key, KeyboardKey::Hash> table = [] {
        std::unordered_map<KeyboardKey, Qt::Key, KeyboardKey::Hash> keys {
            { KeyboardKey::returnKey, Qt::Key_Return },
            { KeyboardKey::tab, Qt::Key_Tab },
            { KeyboardKey::space, Qt::Key_Space },
            { KeyboardKey::deleteKey, Qt::Key_Backspace },
            { KeyboardKey::escape, Qt::Key_Escape },
            // The PC keys at these positions: command is Ctrl, option Alt, control Super.
            { KeyboardKey::command, Qt::Key_Control },
            { KeyboardKey::shift, Qt::Key_Shift },
            { KeyboardKey::capsLock, Qt::Key_CapsLock },
            { KeyboardKey::option, Qt::Key_Alt },
            { KeyboardKey::control, Qt::Key_Meta },
            { KeyboardKey::rightShift, Qt::Key_Shift },
            { KeyboardKey::rightOption, Qt::Key_Alt },
            { KeyboardKey::rightControl, Qt::Key_Meta },
            { KeyboardKey::volumeUp, Qt::Key_VolumeUp },
            { KeyboardKey::volumeDown, Qt::Key_VolumeDown },
            { KeyboardKey::mute, Qt::Key_VolumeMute },
            { KeyboardKey::help, Qt::Key_Help },
            { KeyboardKey::home, Qt::Key_Home },
            { KeyboardKey::pageUp, Qt::Key_PageUp },
            { KeyboardKey::forwardDelete, Qt::Key_Delete },
            { KeyboardKey::end, Qt::Key_End },
            { KeyboardKey::pageDown, Qt::Key_PageDown },
            { KeyboardKey::leftArrow, Qt::Key_Left },
            { KeyboardKey::rightArrow, Qt::Key_Right },
            { KeyboardKey::downArrow, Qt::Key_Down },
            { KeyboardKey::upArrow, Qt::Key_Up },
        };
        const KeyboardKey functionKeys[] = { KeyboardKey::f1, KeyboardKey::f2, KeyboardKey::f3, KeyboardKey::f4,
            KeyboardKey::f5, KeyboardKey::f6, KeyboardKey::f7, KeyboardKey::f8, KeyboardKey::f9, KeyboardKey::f10,
            KeyboardKey::f11, KeyboardKey::f12, KeyboardKey::f13, KeyboardKey::f14, KeyboardKey::f15, KeyboardKey::f16,
            KeyboardKey::f17, KeyboardKey::f18, KeyboardKey::f19, KeyboardKey::f20 };
        int number = 0;
        for (auto key : functionKeys)
            keys.emplace(key, Qt::Key(Qt::Key_F1 + number++));
        return keys;
    }();
    auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional(it->second);
}

bool isKeypadKey(KeyboardKey key)
{
    static const KeyboardKey keypad[] = { KeyboardKey::keypadDecimal, KeyboardKey::keypadMultiply,
        KeyboardKey::keypadPlus, KeyboardKey::keypadClear, KeyboardKey::keypadDivide, KeyboardKey::keypadEnter,
        KeyboardKey::keypadMinus, KeyboardKey::keypadEquals, KeyboardKey::keypad0, KeyboardKey::keypad1,
        KeyboardKey::keypad2, KeyboardKey::keypad3, KeyboardKey::keypad4, KeyboardKey::keypad5, KeyboardKey::keypad6,
        KeyboardKey::keypad7, KeyboardKey::keypad8, KeyboardKey::keypad9 };
    return std::find(std::begin(keypad), std::end(keypad), key) != std::end(keypad);
}

// The layout that names keys for the user: the server's, or without one the U.S.
// layout, which is what an X server starts with.
std::shared_ptr<const KeyboardLayout> readingLayout()
{
    if (auto server = KeyboardLayout::fromServer(KeyboardLayout::Source::asciiCapable))
        return server;
    static const auto fallback = KeyboardLayout::fromNames("us");
    return fallback;
}

KeyboardLayout::Source sourceOf(KeyboardKey::Layout layout)
{
    return layout == KeyboardKey::Layout::current ? KeyboardLayout::Source::current
                                                  : KeyboardLayout::Source::asciiCapable;
}

}

std::shared_ptr<const KeyboardLayout> KeyboardKey::pointer(Layout layout)
{
    return KeyboardLayout::fromServer(sourceOf(layout));
}

KeyboardKey KeyboardKey::fromEvent(const platform::display::Event& event)
{
    return KeyboardKey(event.keyCode);
}

const KeyboardKey::Names& KeyboardKey::names()
{
    static const Names table = [] {
        Names names {
            { keypadClear, "\u2327" },
            { keypadEnter, "\u2305" },
            { capsLock, "\u21EA" },
            { command, "\u2318" },
            { control, "\u2303" },
            { rightControl, "\u2303" },
            { option, "\u2325" },
            { rightOption, "\u2325" },
            { shift, "\u21E7" },
            { rightShift, "\u21E7" },
            { deleteKey, "\u232B" },
            { downArrow, "\u2193" },
            { end, "\u2198" },
            { escape, "\u238B" },
            { forwardDelete, "\u2326" },
            { help, "?\u20DD" },
            { home, "\u2196" },
            { leftArrow, "\u2190" },
            { pageDown, "\u21DF" },
            { pageUp, "\u21DE" },
            { returnKey, "\u21A9" },
            { rightArrow, "\u2192" },
            { space, "\u2423" },
            { tab, "\u21E5" },
            { upArrow, "\u2191" },
        };
        const KeyboardKey functionKeys[] = { f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
            f17, f18, f19, f20 };
        int number = 1;
        for (auto key : functionKeys)
            names.emplace(key, "F" + std::to_string(number++));
        return names;
    }();
    return table;
}

std::optional<std::string> KeyboardKey::name() const
{
    return name(&names());
}

std::optional<std::string> KeyboardKey::name(const Names* custom) const
{
    return name(Layout::ascii, custom);
}

std::optional<std::string> KeyboardKey::name(Layout layout, const Names* custom) const
{
    // The table answers first, so the layout is read only for keys it does not name.
    if (auto* text = customName(*this, custom))
        return *text;
    auto resolved = KeyboardLayout::fromServer(sourceOf(layout));
    return nameThrough(*this, resolved.get(), custom);
}

std::optional<std::string> KeyboardKey::name(const KeyboardLayout* layout, const Names* custom) const
{
    if (layout)
        return nameThrough(*this, layout, custom);
    return name(Layout::ascii, custom);
}

std::optional<QKeyCombination> KeyboardKey::qtKey(const KeyboardLayout* layout) const
{
    const Qt::KeyboardModifiers keypad = isKeypadKey(*this) ? Qt::KeypadModifier : Qt::NoModifier;
    if (auto named = namedQtKey(*this))
        return QKeyCombination(keypad, *named);
    if (*this == keypadEnter)
        return QKeyCombination(keypad, Qt::Key_Enter);
    if (*this == keypadClear)
        return QKeyCombination(keypad, Qt::Key_Clear);
    std::shared_ptr<const KeyboardLayout> held;
    if (!layout) {
        held = readingLayout();
        layout = held.get();
    }
    if (!layout || rawValue < 0 || rawValue > 0xffff)
        return std::nullopt;
    auto text = layout->textForMacKey(rawValue);
    if (!text)
        return std::nullopt;
    // Qt's key of a character is its upper-case code point, the form of the key legends.
    auto characters = QString::fromStdString(*text).toUcs4();
    if (characters.size() != 1)
        return std::nullopt;
    return QKeyCombination(keypad, Qt::Key(QChar::toUpper(characters.front())));
}

std::string KeyboardKey::description() const
{
    return description(nullptr);
}

std::string KeyboardKey::description(const KeyboardLayout* layout) const
{
    auto key = qtKey(layout);
    if (!key)
        return {};
    return QKeySequence(*key).toString(QKeySequence::NativeText).toStdString();
}

std::optional<KeyboardKey> KeyboardKey::fromName(std::string_view name)
{
    return fromName(name, &names());
}

std::optional<KeyboardKey> KeyboardKey::fromName(std::string_view name, const Names* custom)
{
    return fromName(name, Layout::ascii, custom);
}

std::optional<KeyboardKey> KeyboardKey::fromName(std::string_view name, Layout layout, const Names* custom)
{
    if (name.empty())
        return std::nullopt;
    auto resolved = KeyboardLayout::fromServer(sourceOf(layout));
    return fromName(name, resolved.get(), custom);
}

std::optional<KeyboardKey> KeyboardKey::fromName(std::string_view name, const KeyboardLayout* layout,
    const Names* custom)
{
    if (name.empty())
        return std::nullopt;
    std::shared_ptr<const KeyboardLayout> serverLayout;
    if (!layout) {
        serverLayout = KeyboardLayout::fromServer(KeyboardLayout::Source::asciiCapable);
        layout = serverLayout.get();
    }
    auto wanted = upperCased(std::string(name));
    for (std::int64_t code = 0; code < 128; ++code) {
        auto candidate = nameThrough(KeyboardKey(code), layout, custom);
        if (candidate && upperCased(*candidate) == wanted)
            return KeyboardKey(code);
    }
    return std::nullopt;
}

}
