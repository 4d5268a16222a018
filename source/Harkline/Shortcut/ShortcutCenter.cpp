#include "Harkline/Shortcut/ShortcutCenter.hpp"

#include "Harkline/Observer/Hotkey/HotkeyObserver.hpp"
#include "Harkline/Shortcut/Shortcut.hpp"
#include "Harkline/Shortcut/ShortcutRecorder.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <mutex>

namespace harkline {

struct ShortcutCenter::Registration {
    std::shared_ptr<Shortcut> shortcut;
    std::shared_ptr<HotkeyObserver::Definition> definition;
};

namespace {

std::mutex defaultMutex;
std::shared_ptr<ShortcutCenter> defaultCenter;

}

std::shared_ptr<ShortcutCenter> ShortcutCenter::defaultInstance()
{
    std::lock_guard guard(defaultMutex);
    if (!defaultCenter)
        defaultCenter = make();
    return defaultCenter;
}

void ShortcutCenter::setDefaultInstance(std::shared_ptr<ShortcutCenter> center)
{
    std::shared_ptr<ShortcutCenter> previous;
    {
        std::lock_guard guard(defaultMutex);
        previous = std::exchange(defaultCenter, std::move(center));
    }
    // `previous` is released here, outside the lock.
}

ShortcutCenter::ShortcutCenter(std::shared_ptr<platform::display::HotkeyService> service)
    : m_observer(HotkeyObserver::make(true, std::move(service)))
{
}

std::shared_ptr<ShortcutCenter> ShortcutCenter::make(std::shared_ptr<platform::display::HotkeyService> service)
{
    return std::shared_ptr<ShortcutCenter>(new ShortcutCenter(std::move(service)));
}

ShortcutCenter::~ShortcutCenter() = default;

const std::shared_ptr<ShortcutRecorder>& ShortcutCenter::recorder() const
{
    internal::assertMainThread();
    return m_recorder;
}

void ShortcutCenter::setRecorder(std::shared_ptr<ShortcutRecorder> recorder)
{
    internal::assertMainThread();
    bool changed = recorder != m_recorder;
    m_recorder = std::move(recorder);
    if (!changed)
        return;
    bool resume = m_recorder == nullptr;
    m_observer->setActive(resume);
    if (resume)
        dropFailedRegistrations();
}

// Another program may have taken a combination while hotkeys were suspended; such a
// shortcut is no longer registered, and says so, rather than staying listed while
// its hotkey does nothing.
void ShortcutCenter::dropFailedRegistrations()
{
    auto registrations = m_registrations;
    for (const auto& registration : registrations) {
        if (!registration.definition->error())
            continue;
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
            [&](const Registration& entry) { return entry.definition == registration.definition; });
        if (it != m_registrations.end())
            m_registrations.erase(it);
        m_observer->remove(registration.definition);
        post(cannotRegisterShortcutNotification, registration.shortcut, registration.definition->hotkey());
    }
}

std::vector<std::shared_ptr<Shortcut>> ShortcutCenter::shortcuts() const
{
    internal::assertMainThread();
    std::vector<std::shared_ptr<Shortcut>> shortcuts;
    for (const auto& registration : m_registrations)
        shortcuts.push_back(registration.shortcut);
    return shortcuts;
}

void ShortcutCenter::update(const std::shared_ptr<Shortcut>& shortcut)
{
    internal::assertMainThread();
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
        [&](const Registration& registration) { return registration.shortcut == shortcut; });
    std::optional<Registration> registration;
    if (it != m_registrations.end())
        registration = *it;
    const auto& hotkey = shortcut->hotkey();
    bool shouldRegister = hotkey && shortcut->isValid() && shortcut->isEnabled();
    if (!hotkey && !registration)
        return;
    if (registration && shouldRegister && registration->definition->hotkey() == *hotkey)
        return;
    if (registration)
        remove(*registration);
    if (shouldRegister)
        add(shortcut, *hotkey);
}

void ShortcutCenter::add(const std::shared_ptr<Shortcut>& shortcut, KeyboardHotkey hotkey)
{
    bool taken = std::any_of(m_registrations.begin(), m_registrations.end(), [&](const Registration& registration) {
        return registration.shortcut == shortcut || registration.definition->hotkey() == hotkey;
    });
    if (taken || m_observer->error()) {
        post(cannotRegisterShortcutNotification, shortcut, hotkey);
        return;
    }
    std::weak_ptr<ShortcutCenter> weak = weak_from_this();
    auto definition = HotkeyObserver::Definition::make(
        hotkey,
        [weak](KeyboardHotkey pressed) {
            if (auto center = weak.lock())
                center->invoke(pressed);
        },
        m_observer->service());
    m_observer->add(definition);
    if (definition->error()) {
        m_observer->remove(definition);
        post(cannotRegisterShortcutNotification, shortcut, hotkey);
        return;
    }
    m_registrations.push_back({ shortcut, definition });
    post(didRegisterShortcutNotification, shortcut, hotkey);
}

void ShortcutCenter::remove(const Registration& registration)
{
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
        [&](const Registration& entry) { return entry.definition == registration.definition; });
    if (it != m_registrations.end())
        m_registrations.erase(it);
    m_observer->remove(registration.definition);
    post(didUnregisterShortcutNotification, registration.shortcut, registration.definition->hotkey());
}

void ShortcutCenter::invoke(KeyboardHotkey hotkey)
{
    auto shortcuts = this->shortcuts();
    auto it = std::find_if(shortcuts.begin(), shortcuts.end(),
        [&](const std::shared_ptr<Shortcut>& shortcut) { return shortcut->hotkey() == hotkey; });
    if (it == shortcuts.end())
        return;
    auto shortcut = *it;
    post(willInvokeShortcutNotification, shortcut, hotkey);
    shortcut->runObservations();
    post(didInvokeShortcutNotification, shortcut, hotkey);
}

void ShortcutCenter::post(const std::string& name, const std::shared_ptr<Shortcut>& shortcut, KeyboardHotkey hotkey)
{
    platform::foundation::NotificationCenter::defaultCenter().post(name, shared_from_this(),
        { { shortcutUserInfo, shortcut }, { hotkeyUserInfo, hotkey } });
}

}
