#include "Harkline/Observer/Hotkey/HotkeyObserver.hpp"

#include "Internal/Extension/Thread.hpp"

#include <algorithm>

namespace harkline {

using HotkeyDefinition = HotkeyObserver::Definition;
using platform::display::HotkeyIdentifier;
namespace HotkeyStatus = platform::display::HotkeyStatus;

std::string HotkeyObserver::Error::description() const
{
    switch (m_kind) {
    case Kind::cannotInstallUPP:
        return "Cannot install the hotkey event handler.";
    case Kind::cannotUninstallUPP:
        return "Cannot uninstall the hotkey event handler.";
    }
    return {};
}

std::string HotkeyDefinition::Error::description() const
{
    switch (m_kind) {
    case Kind::cannotRegisterHotkey:
        return "Cannot register the hotkey (status " + std::to_string(m_status) + ").";
    case Kind::cannotUnregisterHotkey:
        return "Cannot unregister the hotkey (status " + std::to_string(m_status) + ").";
    case Kind::hotkeyAlreadyRegistered:
        return "The hotkey is already registered.";
    }
    return {};
}

// ---- HotkeyObserver -------------------------------------------------------------

HotkeyObserver::HotkeyObserver(std::shared_ptr<Service> service)
    : m_service(service ? std::move(service) : Service::shared())
{
}

std::shared_ptr<HotkeyObserver> HotkeyObserver::make(bool active, std::shared_ptr<Service> service)
{
    std::shared_ptr<HotkeyObserver> observer(new HotkeyObserver(std::move(service)));
    observer->activate(active);
    return observer;
}

HotkeyObserver::~HotkeyObserver()
{
    // The handler would do nothing once the observer is gone; it is not left behind.
    if (m_eventHandlerReference)
        m_service->removeHandler(*m_eventHandlerReference);
}

HotkeyObserver& HotkeyObserver::add(const std::shared_ptr<HotkeyDefinition>& definition)
{
    internal::assertMainThread();
    if (!definition)
        return *this;
    definition->activate(isActive());
    m_definitions.push_back(definition);
    return *this;
}

HotkeyObserver& HotkeyObserver::add(const std::vector<std::shared_ptr<HotkeyDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        add(definition);
    return *this;
}

HotkeyObserver& HotkeyObserver::remove(const std::shared_ptr<HotkeyDefinition>& definition)
{
    internal::assertMainThread();
    auto it = std::find(m_definitions.begin(), m_definitions.end(), definition);
    if (it == m_definitions.end())
        return *this;
    auto removed = *it;
    m_definitions.erase(it);
    removed->deactivate();
    return *this;
}

HotkeyObserver& HotkeyObserver::remove(const std::vector<std::shared_ptr<HotkeyDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        remove(definition);
    return *this;
}

void HotkeyObserver::setActive(bool active)
{
    activate(active);
}

HotkeyObserver& HotkeyObserver::activate(bool active)
{
    internal::assertMainThread();
    if (active != isActive())
        update(active);
    return *this;
}

HotkeyObserver& HotkeyObserver::deactivate()
{
    return activate(false);
}

HotkeyObserver& HotkeyObserver::add(KeyboardHotkey hotkey, std::function<void(KeyboardHotkey)> handler)
{
    return add(HotkeyDefinition::make(hotkey, std::move(handler), m_service));
}

HotkeyObserver& HotkeyObserver::add(KeyboardHotkey hotkey, std::function<void()> handler)
{
    return add(HotkeyDefinition::make(hotkey, std::move(handler), m_service));
}

HotkeyObserver& HotkeyObserver::remove(KeyboardHotkey hotkey)
{
    std::vector<std::shared_ptr<HotkeyDefinition>> matching;
    for (const auto& definition : m_definitions) {
        if (definition->hotkey() == hotkey)
            matching.push_back(definition);
    }
    return remove(matching);
}

void HotkeyObserver::update(bool active)
{
    if (active) {
        if (!constructEventHandler()) {
            m_error = Error(Error::Kind::cannotInstallUPP);
            return;
        }
        auto definitions = m_definitions;
        for (const auto& definition : definitions)
            definition->activate(true);
    } else {
        auto definitions = m_definitions;
        for (const auto& definition : definitions)
            definition->deactivate();
        if (!destructEventHandler()) {
            m_error = Error(Error::Kind::cannotUninstallUPP);
            return;
        }
    }
    m_error.reset();
    storeActive(active);
}

bool HotkeyObserver::constructEventHandler()
{
    std::weak_ptr<HotkeyObserver> weak = weak_from_this();
    Service::Reference reference = 0;
    auto status = m_service->installHandler(
        [weak](HotkeyIdentifier identifier) {
            if (auto observer = weak.lock())
                observer->dispatch(identifier);
        },
        reference);
    if (status != HotkeyStatus::noErr)
        return false;
    m_eventHandlerReference = reference;
    return true;
}

bool HotkeyObserver::destructEventHandler()
{
    if (!m_eventHandlerReference)
        return true;
    if (m_service->removeHandler(*m_eventHandlerReference) != HotkeyStatus::noErr)
        return false;
    m_eventHandlerReference.reset();
    return true;
}

void HotkeyObserver::dispatch(HotkeyIdentifier identifier)
{
    // A snapshot: handlers may add and remove definitions.
    auto definitions = m_definitions;
    for (const auto& definition : definitions) {
        if (definition->hotkeyIdentifier() == identifier)
            definition->handler()(definition->hotkey());
    }
}

// ---- HotkeyDefinition -----------------------------------------------------------------

HotkeyDefinition::Definition(KeyboardHotkey hotkey, std::function<void(KeyboardHotkey)> handler,
    std::shared_ptr<Service> service)
    : m_hotkey(hotkey)
    , m_handler(std::move(handler))
    , m_service(service ? std::move(service) : Service::shared())
{
}

std::shared_ptr<HotkeyDefinition> HotkeyDefinition::make(KeyboardHotkey hotkey, std::function<void(KeyboardHotkey)> handler,
    std::shared_ptr<Service> service)
{
    return std::shared_ptr<HotkeyDefinition>(new HotkeyDefinition(hotkey, std::move(handler), std::move(service)));
}

std::shared_ptr<HotkeyDefinition> HotkeyDefinition::make(KeyboardHotkey hotkey, std::function<void()> handler,
    std::shared_ptr<Service> service)
{
    return make(
        hotkey, std::function<void(KeyboardHotkey)>([handler = std::move(handler)](KeyboardHotkey) { handler(); }),
        std::move(service));
}

HotkeyDefinition::~Definition()
{
    deactivate();
}

HotkeyDefinition& HotkeyDefinition::activate(bool active)
{
    internal::assertMainThread();
    if (active != m_isActive)
        update(active, m_isIgnored);
    return *this;
}

HotkeyDefinition& HotkeyDefinition::deactivate()
{
    return activate(false);
}

HotkeyDefinition& HotkeyDefinition::ignore(bool ignored)
{
    internal::assertMainThread();
    if (ignored != m_isIgnored)
        update(m_isActive, ignored);
    return *this;
}

HotkeyDefinition& HotkeyDefinition::unignore()
{
    return ignore(false);
}

void HotkeyDefinition::update(bool active, bool ignored)
{
    bool shouldRegister = active && !ignored;
    std::optional<Error> failure;
    if (m_identifier) {
        if (shouldRegister && !m_reference)
            failure = registerEventHotkey();
        else if (!shouldRegister && m_reference)
            failure = unregisterEventHotkey();
    } else if (shouldRegister) {
        failure = registerEventHotkey();
    }
    if (failure) {
        m_error = std::move(failure);
        return;
    }
    m_error.reset();
    m_isActive = active;
    m_isIgnored = ignored;
}

std::optional<HotkeyDefinition::Error> HotkeyDefinition::registerEventHotkey()
{
    auto id = m_service->takeIdentifier();
    if (!id)
        return Error(Error::Kind::cannotRegisterHotkey, HotkeyStatus::internalError);
    HotkeyIdentifier identifier { 0, *id };
    Service::Reference reference = 0;
    auto status = m_service->registerHotkey(m_hotkey.key.rawValue, m_hotkey.modifier.rawValue, identifier, reference);
    if (status == HotkeyStatus::noErr) {
        m_identifier = identifier;
        m_reference = reference;
        return std::nullopt;
    }
    if (status == HotkeyStatus::hotkeyExists)
        return Error(Error::Kind::hotkeyAlreadyRegistered);
    return Error(Error::Kind::cannotRegisterHotkey, status);
}

std::optional<HotkeyDefinition::Error> HotkeyDefinition::unregisterEventHotkey()
{
    auto status = m_service->unregisterHotkey(*m_reference);
    if (status != HotkeyStatus::noErr)
        return Error(Error::Kind::cannotUnregisterHotkey, status);
    m_identifier.reset();
    m_reference.reset();
    return std::nullopt;
}

}
