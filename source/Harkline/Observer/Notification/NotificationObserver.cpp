#include "Harkline/Observer/Notification/NotificationObserver.hpp"

#include "Internal/Extension/Thread.hpp"

#include <algorithm>

namespace harkline {

using NotificationDefinition = NotificationObserver::Definition;

namespace {

bool isSameObject(const std::weak_ptr<void>& weak, const std::shared_ptr<void>& strong)
{
    return !weak.owner_before(strong) && !strong.owner_before(weak);
}

}

std::shared_ptr<NotificationObserver> NotificationObserver::make(bool active, std::shared_ptr<NotificationCenter> center)
{
    std::shared_ptr<NotificationObserver> observer(new NotificationObserver(std::move(center)));
    observer->activate(active);
    return observer;
}

const std::shared_ptr<NotificationObserver::NotificationCenter>& NotificationObserver::center() const
{
    return m_center;
}

void NotificationObserver::setCenter(std::shared_ptr<NotificationCenter> center)
{
    m_center = std::move(center);
}

NotificationObserver& NotificationObserver::add(const std::shared_ptr<NotificationDefinition>& definition)
{
    internal::assertMainThread();
    if (!definition)
        return *this;
    // Without the observer's center, as an active definition keeps its own.
    definition->activate(isActive(), nullptr);
    m_definitions.push_back(definition);
    return *this;
}

NotificationObserver& NotificationObserver::add(const std::vector<std::shared_ptr<NotificationDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        add(definition);
    return *this;
}

NotificationObserver& NotificationObserver::remove(const std::shared_ptr<NotificationDefinition>& definition)
{
    auto it = std::find(m_definitions.begin(), m_definitions.end(), definition);
    if (it == m_definitions.end())
        return *this;
    auto removed = *it;
    m_definitions.erase(it);
    removed->deactivate();
    return *this;
}

NotificationObserver& NotificationObserver::remove(const std::vector<std::shared_ptr<NotificationDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        remove(definition);
    return *this;
}

void NotificationObserver::setActive(bool active)
{
    activate(active);
}

NotificationObserver& NotificationObserver::activate(bool active)
{
    internal::assertMainThread();
    if (active == isActive())
        return *this;
    auto definitions = m_definitions;
    for (const auto& definition : definitions)
        definition->activate(active, m_center);
    storeActive(active);
    return *this;
}

NotificationObserver& NotificationObserver::deactivate()
{
    return activate(false);
}

NotificationObserver& NotificationObserver::add(const std::string& name, std::weak_ptr<void> observee, Queue queue,
    std::function<void()> handler)
{
    return add(NotificationDefinition::make(name, std::move(observee), std::move(queue), std::move(handler)));
}

NotificationObserver& NotificationObserver::add(const std::string& name, std::weak_ptr<void> observee, Queue queue,
    std::function<void(const Notification&)> handler)
{
    return add(NotificationDefinition::make(name, std::move(observee), std::move(queue), std::move(handler)));
}

NotificationObserver& NotificationObserver::add(const std::vector<std::string>& names, std::weak_ptr<void> observee,
    Queue queue, std::function<void()> handler)
{
    std::function<void(const Notification&)> wrapped = [handler = std::move(handler)](const Notification&) {
        handler();
    };
    return add(names, std::move(observee), std::move(queue), std::move(wrapped));
}

NotificationObserver& NotificationObserver::add(const std::vector<std::string>& names, std::weak_ptr<void> observee,
    Queue queue, std::function<void(const Notification&)> handler)
{
    std::vector<std::shared_ptr<NotificationDefinition>> definitions;
    for (const auto& name : names)
        definitions.push_back(NotificationDefinition::make(name, observee, queue, handler));
    return add(definitions);
}

NotificationObserver& NotificationObserver::remove(const std::optional<std::string>& name,
    const std::shared_ptr<void>& observee, const Queue& queue)
{
    if (!name && !observee && !queue)
        return *this;
    std::vector<std::shared_ptr<NotificationDefinition>> matching;
    for (const auto& definition : m_definitions) {
        if (name && definition->name() != *name)
            continue;
        if (observee && (definition->observee().expired() || !isSameObject(definition->observee(), observee)))
            continue;
        if (queue && definition->queue() != queue)
            continue;
        matching.push_back(definition);
    }
    return remove(matching);
}

// ---- NotificationDefinition -----------------------------------------------------------------

NotificationDefinition::Definition(std::string name, std::weak_ptr<void> observee, Queue queue,
    std::function<void(const Notification&)> handler)
    : m_name(std::move(name))
    , m_observee(std::move(observee))
    , m_queue(std::move(queue))
    , m_handler(std::move(handler))
{
}

NotificationDefinition::~Definition()
{
    deactivate();
}

std::shared_ptr<NotificationDefinition> NotificationDefinition::make(std::string name, std::weak_ptr<void> observee, Queue queue,
    std::function<void(const Notification&)> handler)
{
    return std::shared_ptr<NotificationDefinition>(
        new NotificationDefinition(std::move(name), std::move(observee), std::move(queue), std::move(handler)));
}

std::shared_ptr<NotificationDefinition> NotificationDefinition::make(std::string name, std::weak_ptr<void> observee, Queue queue,
    std::function<void()> handler)
{
    return make(std::move(name), std::move(observee), std::move(queue),
        std::function<void(const Notification&)>([handler = std::move(handler)](const Notification&) { handler(); }));
}

std::shared_ptr<NotificationObserver::NotificationCenter> NotificationDefinition::center() const
{
    return m_center.lock();
}

bool NotificationDefinition::isActive() const
{
    return m_isActive;
}

NotificationDefinition& NotificationDefinition::activate(bool active, const std::shared_ptr<NotificationCenter>& center)
{
    if (active == m_isActive)
        return *this;
    if (active) {
        auto chosen = center;
        if (!chosen)
            chosen = m_center.lock();
        if (!chosen)
            chosen = NotificationCenter::defaultInstance();
        // An observee already gone registers without a sender filter.
        std::weak_ptr<void> sender;
        if (auto observee = m_observee.lock())
            sender = observee;
        m_monitor = chosen->addObserver(m_name, sender, m_queue, m_handler);
        m_center = chosen;
    } else if (m_monitor) {
        // A center already gone has dropped the registration itself.
        if (auto registered = m_center.lock())
            registered->removeObserver(*m_monitor);
        m_monitor.reset();
        m_center.reset();
    }
    m_isActive = active;
    return *this;
}

NotificationDefinition& NotificationDefinition::deactivate()
{
    return activate(false, nullptr);
}

}
