#include "Harkline/Shortcut/Shortcut.hpp"

#include "Harkline/Shortcut/ShortcutCenter.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <charconv>

namespace harkline {

struct Shortcut::Observation {
    explicit Observation(Action action)
        : action(std::move(action))
    {
    }
    Action action;
};

Shortcut::Shortcut(std::optional<KeyboardHotkey> hotkey, bool isEnabled)
    : m_hotkey(hotkey)
    , m_isEnabled(isEnabled)
{
}

std::shared_ptr<Shortcut> Shortcut::make(std::optional<KeyboardHotkey> hotkey, std::optional<bool> isEnabled)
{
    std::shared_ptr<Shortcut> shortcut(new Shortcut(hotkey, isEnabled.value_or(true)));
    ShortcutCenter::defaultInstance()->update(shortcut);
    return shortcut;
}

void Shortcut::setHotkey(std::optional<KeyboardHotkey> hotkey)
{
    internal::assertMainThread();
    if (hotkey == m_hotkey)
        return;
    auto self = shared_from_this();
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    center.post(hotkeyWillChangeNotification, self, { { hotkeyUserInfo, hotkey } });
    m_hotkey = hotkey;
    center.post(hotkeyDidChangeNotification, self, { { hotkeyUserInfo, hotkey } });
    ShortcutCenter::defaultInstance()->update(self);
}

void Shortcut::setEnabled(bool enabled)
{
    internal::assertMainThread();
    m_isEnabled = enabled;
    ShortcutCenter::defaultInstance()->update(shared_from_this());
}

bool Shortcut::isRegistered() const
{
    auto shortcuts = ShortcutCenter::defaultInstance()->shortcuts();
    return std::any_of(shortcuts.begin(), shortcuts.end(),
        [this](const std::shared_ptr<Shortcut>& shortcut) { return shortcut.get() == this; });
}

bool Shortcut::isValid() const
{
    if (!m_hotkey)
        return false;
    return !m_hotkey->modifier.isDisjoint(
        KeyboardModifier::commandKey | KeyboardModifier::controlKey | KeyboardModifier::optionKey);
}

Shortcut::Token Shortcut::observe(Action action)
{
    internal::assertMainThread();
    auto observation = std::make_shared<Observation>(std::move(action));
    m_observations.push_back(observation);
    return observation;
}

void Shortcut::unobserve(const Token& token)
{
    internal::assertMainThread();
    // Only the identity of the token counts, so a token of another kind never matches.
    auto it = std::find_if(m_observations.begin(), m_observations.end(),
        [&](const std::shared_ptr<Observation>& observation) { return observation.get() == token.get(); });
    if (it != m_observations.end())
        m_observations.erase(it);
}

void Shortcut::runObservations()
{
    internal::assertMainThread();
    auto self = shared_from_this();
    auto observations = m_observations;
    for (const auto& observation : observations)
        observation->action(self);
}

std::string Shortcut::description() const
{
    char address[2 + 16 + 1] = {};
    auto result = std::to_chars(std::begin(address), std::end(address) - 1,
        reinterpret_cast<std::uintptr_t>(this), 16);
    *result.ptr = '\0';
    return "<harkline::Shortcut: 0x" + std::string(address) + ", hotkey: "
        + (m_hotkey ? m_hotkey->description() : std::string("nil")) + ", observations: "
        + std::to_string(m_observations.size()) + ">";
}

}
