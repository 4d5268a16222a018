#include "Harkline/Keyboard/KeyboardKey.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/KeyboardLayout.hpp"

#include <QString>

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

std::string KeyboardKey::description() const
{
    return name().value_or(std::string());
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
