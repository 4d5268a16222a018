#include "Harkline/Keyboard/KeyboardHotkey.hpp"

#include "Platform/Display/Event.hpp"

#include <QKeySequence>

namespace harkline {

std::optional<KeyboardHotkey> KeyboardHotkey::fromEvent(const platform::display::Event& event)
{
    if (!event.isKeyEvent())
        return std::nullopt;
    return KeyboardHotkey(KeyboardKey::fromEvent(event), KeyboardModifier::fromEvent(event));
}

std::string KeyboardHotkey::description() const
{
    return description(nullptr);
}

std::string KeyboardHotkey::description(const platform::display::KeyboardLayout* layout) const
{
    if (isNone())
        return {};
    auto qtKey = key.qtKey(layout);
    if (!qtKey)
        return modifier.description();
    const QKeyCombination combination(modifier.qtModifiers() | qtKey->keyboardModifiers(), qtKey->key());
    return QKeySequence(combination).toString(QKeySequence::NativeText).toStdString();
}

}
