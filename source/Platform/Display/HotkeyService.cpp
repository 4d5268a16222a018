#include "Platform/Display/HotkeyService.hpp"

#include "Platform/Display/KeyCodes.hpp"
#include "Platform/Display/Modifiers.hpp"

#include <algorithm>
#include <limits>

namespace platform::display {

std::optional<std::uint32_t> HotkeyService::takeIdentifier()
{
    if (m_nextIdentifier == std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return m_nextIdentifier++;
}

bool HotkeyService::isValidHotkey(std::int64_t keyCode, std::int64_t modifiers)
{
    if (modifiers < 0 || (modifiers & ~CarbonModifier::all) != 0)
        return false;
    return xKeycodeForMacKey(keyCode).has_value();
}

std::shared_ptr<HotkeyService> HotkeyService::shared()
{
    static std::shared_ptr<HotkeyService> service = makeX11();
    return service;
}

// ---- FakeHotkeyService ----------------------------------------------------------

std::shared_ptr<FakeHotkeyService> FakeHotkeyService::make()
{
    return std::make_shared<FakeHotkeyService>();
}

std::int32_t FakeHotkeyService::registerHotkey(std::int64_t keyCode, std::int64_t modifiers,
    HotkeyIdentifier identifier, Reference& reference)
{
    if (auto status = std::exchange(m_failRegistration, std::nullopt))
        return *status;
    if (!isValidHotkey(keyCode, modifiers))
        return HotkeyStatus::hotkeyInvalid;
    auto combination = std::make_pair(keyCode, modifiers);
    if (isRegistered(keyCode, modifiers)
        || std::find(m_takenElsewhere.begin(), m_takenElsewhere.end(), combination) != m_takenElsewhere.end())
        return HotkeyStatus::hotkeyExists;
    reference = m_nextReference++;
    m_registrations.push_back({ reference, keyCode, modifiers, identifier });
    return HotkeyStatus::noErr;
}

std::int32_t FakeHotkeyService::unregisterHotkey(Reference reference)
{
    if (auto status = std::exchange(m_failUnregistration, std::nullopt))
        return *status;
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
        [&](const Registration& registration) { return registration.reference == reference; });
    if (it == m_registrations.end())
        return HotkeyStatus::internalError;
    m_registrations.erase(it);
    return HotkeyStatus::noErr;
}

std::int32_t FakeHotkeyService::installHandler(Handler handler, Reference& reference)
{
    if (auto status = std::exchange(m_failInstall, std::nullopt))
        return *status;
    reference = m_nextReference++;
    m_handlers.push_back({ reference, std::make_shared<Handler>(std::move(handler)) });
    return HotkeyStatus::noErr;
}

std::int32_t FakeHotkeyService::removeHandler(Reference reference)
{
    if (auto status = std::exchange(m_failRemove, std::nullopt))
        return *status;
    auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
        [&](const InstalledHandler& handler) { return handler.reference == reference; });
    if (it == m_handlers.end())
        return HotkeyStatus::internalError;
    m_handlers.erase(it);
    return HotkeyStatus::noErr;
}

void FakeHotkeyService::takeByAnotherProgram(std::int64_t keyCode, std::int64_t modifiers)
{
    m_takenElsewhere.emplace_back(keyCode, modifiers);
}

void FakeHotkeyService::releaseByAnotherProgram(std::int64_t keyCode, std::int64_t modifiers)
{
    std::erase(m_takenElsewhere, std::make_pair(keyCode, modifiers));
}

bool FakeHotkeyService::press(std::int64_t keyCode, std::int64_t modifiers)
{
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration& registration) {
        return registration.keyCode == keyCode && registration.modifiers == modifiers;
    });
    if (it == m_registrations.end())
        return false;
    auto identifier = it->identifier;
    auto handlers = m_handlers;
    for (const auto& handler : handlers)
        (*handler.handler)(identifier);
    return true;
}

bool FakeHotkeyService::isRegistered(std::int64_t keyCode, std::int64_t modifiers) const
{
    return std::any_of(m_registrations.begin(), m_registrations.end(), [&](const Registration& registration) {
        return registration.keyCode == keyCode && registration.modifiers == modifiers;
    });
}

std::size_t FakeHotkeyService::registrationCount() const
{
    return m_registrations.size();
}

std::size_t FakeHotkeyService::handlerCount() const
{
    return m_handlers.size();
}

}
