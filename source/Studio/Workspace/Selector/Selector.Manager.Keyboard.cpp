#include "Studio/Workspace/Selector/Selector.Manager.Keyboard.hpp"

#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Platform/Display/Event.hpp"

namespace studio {

std::shared_ptr<SelectorKeyboardManager> SelectorKeyboardManager::make()
{
    auto manager = std::shared_ptr<SelectorKeyboardManager>(new SelectorKeyboardManager());
    std::weak_ptr<SelectorKeyboardManager> weak = manager;
    manager->m_keyDownObserver->addLocal(platform::display::EventMasks::keyDown,
        harkline::EventObserver::LocalHandler([weak](const platform::display::Event& event) -> std::optional<platform::display::Event> {
            if (auto self = weak.lock())
                return self->handleKeyDown(event);
            return event;
        }));
    return manager;
}

SelectorKeyboardManager::SelectorKeyboardManager()
    : m_keyDownObserver(harkline::EventObserver::make(false))
{
}

SelectorKeyboardManager::~SelectorKeyboardManager() = default;

void SelectorKeyboardManager::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    m_keyDownObserver->setActive(enabled);
}

std::optional<platform::display::Event> SelectorKeyboardManager::handleKeyDown(const platform::display::Event& event)
{
    auto owner = selector();
    if (!owner || !event.window)
        return event;
    auto ui = owner->ui();
    if (!ui || !ui->window() || event.window.data() != ui->window())
        return event;
    auto delegate = owner->delegate();
    if (!delegate || !delegate->keyDown(*owner, event))
        return event;
    return std::nullopt;
}

}
