#include "Harkline/Observer/Event/EventObserver.hpp"

#include "Internal/Extension/Thread.hpp"

#include <algorithm>

namespace harkline {

using platform::display::EventMonitor;
using AppKitDefinition = EventObserver::AppKitDefinition;
using CarbonDefinition = EventObserver::CarbonDefinition;

namespace {

template <typename Definition>
void removeFirst(std::vector<std::shared_ptr<Definition>>& list, const std::shared_ptr<Definition>& definition)
{
    auto it = std::find(list.begin(), list.end(), definition);
    if (it == list.end())
        return;
    auto removed = *it;
    list.erase(it);
    removed->deactivate();
}

EventObserver::LocalHandler forwarding(std::function<void(const EventObserver::Event&)> handler, bool forward)
{
    return [handler = std::move(handler), forward](const EventObserver::Event& event) -> std::optional<EventObserver::Event> {
        handler(event);
        if (forward)
            return event;
        return std::nullopt;
    };
}

std::function<void(const EventObserver::Event&)> ignoringEvent(std::function<void()> handler)
{
    return [handler = std::move(handler)](const EventObserver::Event&) { handler(); };
}

}

// ---- EventObserver --------------------------------------------------------------

std::shared_ptr<EventObserver> EventObserver::make(bool active)
{
    std::shared_ptr<EventObserver> observer(new EventObserver);
    observer->activate(active);
    return observer;
}

EventObserver::~EventObserver()
{
    deactivate();
}

EventObserver& EventObserver::add(const std::shared_ptr<AppKitDefinition>& definition)
{
    internal::assertMainThread();
    if (!definition)
        return *this;
    definition->activate(isActive());
    m_appKitDefinitions.push_back(definition);
    return *this;
}

EventObserver& EventObserver::add(const std::vector<std::shared_ptr<AppKitDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        add(definition);
    return *this;
}

EventObserver& EventObserver::add(const std::shared_ptr<CarbonDefinition>& definition)
{
    internal::assertMainThread();
    if (!definition)
        return *this;
    definition->activate(isActive());
    m_carbonDefinitions.push_back(definition);
    return *this;
}

EventObserver& EventObserver::add(const std::vector<std::shared_ptr<CarbonDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        add(definition);
    return *this;
}

EventObserver& EventObserver::remove(const std::shared_ptr<AppKitDefinition>& definition)
{
    internal::assertMainThread();
    removeFirst(m_appKitDefinitions, definition);
    return *this;
}

EventObserver& EventObserver::remove(const std::vector<std::shared_ptr<AppKitDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        remove(definition);
    return *this;
}

EventObserver& EventObserver::remove(const std::shared_ptr<CarbonDefinition>& definition)
{
    internal::assertMainThread();
    removeFirst(m_carbonDefinitions, definition);
    return *this;
}

EventObserver& EventObserver::remove(const std::vector<std::shared_ptr<CarbonDefinition>>& definitions)
{
    for (const auto& definition : definitions)
        remove(definition);
    return *this;
}

void EventObserver::setActive(bool active)
{
    activate(active);
}

EventObserver& EventObserver::activate(bool active)
{
    internal::assertMainThread();
    if (active == isActive())
        return *this;
    // Copies: a definition's switch may run code that changes the lists.
    auto carbon = m_carbonDefinitions;
    for (const auto& definition : carbon)
        definition->activate(active);
    auto appKit = m_appKitDefinitions;
    for (const auto& definition : appKit)
        definition->activate(active);
    storeActive(active);
    return *this;
}

EventObserver& EventObserver::deactivate()
{
    return activate(false);
}

EventObserver& EventObserver::add(EventMask mask, LocalHandler local, GlobalHandler global)
{
    return add(AppKitDefinition::make(mask, std::move(local), std::move(global)));
}

EventObserver& EventObserver::addFilter(EventMask mask, LocalHandler handler)
{
    return add(AppKitDefinition::makeFilter(mask, std::move(handler)));
}

EventObserver& EventObserver::add(EventMask mask, std::function<void(const Event&)> handler, bool forward)
{
    return add(AppKitDefinition::make(mask, std::move(handler), forward));
}

EventObserver& EventObserver::add(EventMask mask, std::function<void()> handler, bool forward)
{
    return add(AppKitDefinition::make(mask, std::move(handler), forward));
}

EventObserver& EventObserver::removeMask(EventMask mask)
{
    std::vector<std::shared_ptr<AppKitDefinition>> matching;
    for (const auto& definition : m_appKitDefinitions) {
        if (definition->mask() == mask)
            matching.push_back(definition);
    }
    return remove(matching);
}

EventObserver& EventObserver::addLocal(EventMask mask, LocalHandler local)
{
    return add(AppKitDefinition::makeLocal(mask, std::move(local)));
}

EventObserver& EventObserver::addLocal(EventMask mask, std::function<void(const Event&)> local, bool forward)
{
    return add(AppKitDefinition::makeLocal(mask, std::move(local), forward));
}

EventObserver& EventObserver::addLocal(EventMask mask, std::function<void()> local, bool forward)
{
    return add(AppKitDefinition::makeLocal(mask, std::move(local), forward));
}

EventObserver& EventObserver::addGlobal(EventMask mask, std::function<void(const Event&)> global)
{
    return add(AppKitDefinition::makeGlobal(mask, std::move(global)));
}

EventObserver& EventObserver::addGlobal(EventMask mask, std::function<void()> global)
{
    return add(AppKitDefinition::makeGlobal(mask, std::move(global)));
}

EventObserver& EventObserver::addTap(std::uint64_t mask, std::optional<TapLocation> location,
    std::optional<TapPlacement> placement, std::optional<TapOptions> options, TapHandler handler)
{
    return add(CarbonDefinition::make(mask, location, placement, options, std::move(handler)));
}

EventObserver& EventObserver::addTap(std::uint64_t mask, std::optional<TapLocation> location,
    std::optional<TapPlacement> placement, std::optional<TapOptions> options,
    std::function<void(const Event&)> handler)
{
    return add(CarbonDefinition::makeObserving(mask, location, placement, options, std::move(handler)));
}

EventObserver& EventObserver::addTap(std::uint64_t mask, std::optional<TapLocation> location,
    std::optional<TapPlacement> placement, std::optional<TapOptions> options, std::function<void()> handler)
{
    return add(CarbonDefinition::makeObserving(mask, location, placement, options, std::move(handler)));
}

EventObserver& EventObserver::removeTapMask(std::uint64_t mask)
{
    std::vector<std::shared_ptr<CarbonDefinition>> matching;
    for (const auto& definition : m_carbonDefinitions) {
        if (definition->mask() == mask)
            matching.push_back(definition);
    }
    return remove(matching);
}

// ---- Monitor definitions --------------------------------------------------------

AppKitDefinition::Definition(EventMask mask, HandlerPair handler)
    : m_mask(mask)
    , m_handler(std::move(handler))
{
}

AppKitDefinition::~Definition()
{
    deactivate();
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::make(EventMask mask, HandlerPair handler)
{
    return std::shared_ptr<Definition>(new Definition(mask, std::move(handler)));
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::make(EventMask mask, LocalHandler local, GlobalHandler global)
{
    return make(mask, HandlerPair { std::move(global), std::move(local) });
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::makeFilter(EventMask mask, LocalHandler handler)
{
    GlobalHandler global = [handler](const Event& event) { (void)handler(event); };
    return make(mask, HandlerPair { std::move(global), std::move(handler) });
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::make(EventMask mask, std::function<void(const Event&)> handler,
    bool forward)
{
    auto local = forwarding(handler, forward);
    return make(mask, HandlerPair { std::move(handler), std::move(local) });
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::make(EventMask mask, std::function<void()> handler, bool forward)
{
    return make(mask, ignoringEvent(std::move(handler)), forward);
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::makeLocal(EventMask mask, LocalHandler local)
{
    return make(mask, HandlerPair { nullptr, std::move(local) });
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::makeLocal(EventMask mask,
    std::function<void(const Event&)> local, bool forward)
{
    return make(mask, HandlerPair { nullptr, forwarding(std::move(local), forward) });
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::makeLocal(EventMask mask, std::function<void()> local,
    bool forward)
{
    return makeLocal(mask, ignoringEvent(std::move(local)), forward);
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::makeGlobal(EventMask mask,
    std::function<void(const Event&)> global)
{
    return make(mask, HandlerPair { std::move(global), nullptr });
}

std::shared_ptr<AppKitDefinition> AppKitDefinition::makeGlobal(EventMask mask, std::function<void()> global)
{
    return makeGlobal(mask, ignoringEvent(std::move(global)));
}

AppKitDefinition& AppKitDefinition::activate(bool active)
{
    if (active == m_isActive)
        return *this;
    if (active) {
        Monitor monitor;
        if (m_handler.global)
            monitor.global = EventMonitor::addGlobalMonitor(m_mask, m_handler.global);
        if (m_handler.local)
            monitor.local = EventMonitor::addLocalMonitor(m_mask, m_handler.local);
        m_monitor = std::move(monitor);
    } else if (m_monitor) {
        if (m_monitor->global)
            EventMonitor::removeMonitor(m_monitor->global);
        if (m_monitor->local)
            EventMonitor::removeMonitor(m_monitor->local);
        m_monitor.reset();
    }
    m_isActive = active;
    return *this;
}

AppKitDefinition& AppKitDefinition::deactivate()
{
    return activate(false);
}

// ---- Tap definitions ------------------------------------------------------------

CarbonDefinition::Definition(std::uint64_t mask, TapLocation location, TapPlacement placement, TapOptions options,
    TapHandler handler)
    : m_mask(mask)
    , m_location(location)
    , m_placement(placement)
    , m_options(options)
    , m_handler(std::move(handler))
{
}

CarbonDefinition::~Definition()
{
    deactivate();
}

std::shared_ptr<CarbonDefinition> CarbonDefinition::make(std::uint64_t mask, TapLocation location,
    TapPlacement placement, TapOptions options, TapHandler handler)
{
    std::shared_ptr<Definition> definition(new Definition(mask, location, placement, options, std::move(handler)));
    auto* raw = definition.get();
    definition->m_tap = platform::display::EventTap::create(location, placement, options, mask,
        [raw](const Event& event) { return raw->filter(event); });
    if (!definition->m_tap)
        return nullptr;
    definition->m_tap->setEnabled(false);
    return definition;
}

std::shared_ptr<CarbonDefinition> CarbonDefinition::make(std::uint64_t mask, std::optional<TapLocation> location,
    std::optional<TapPlacement> placement, std::optional<TapOptions> options, TapHandler handler)
{
    return make(mask, location.value_or(TapLocation::session), placement.value_or(TapPlacement::headInsert),
        options.value_or(TapOptions::defaultTap), std::move(handler));
}

std::shared_ptr<CarbonDefinition> CarbonDefinition::makeObserving(std::uint64_t mask,
    std::optional<TapLocation> location, std::optional<TapPlacement> placement, std::optional<TapOptions> options,
    std::function<void(const Event&)> handler)
{
    TapHandler passing = [handler = std::move(handler)](const Event& event) -> std::optional<Event> {
        handler(event);
        return event;
    };
    return make(mask, location, placement, options, std::move(passing));
}

std::shared_ptr<CarbonDefinition> CarbonDefinition::makeObserving(std::uint64_t mask,
    std::optional<TapLocation> location, std::optional<TapPlacement> placement, std::optional<TapOptions> options,
    std::function<void()> handler)
{
    return makeObserving(mask, location, placement, options, ignoringEvent(std::move(handler)));
}

bool CarbonDefinition::isActive() const
{
    return m_tap && m_tap->isEnabled();
}

CarbonDefinition& CarbonDefinition::activate(bool active)
{
    if (active == isActive() || !m_tap)
        return *this;
    m_tap->setEnabled(active);
    return *this;
}

CarbonDefinition& CarbonDefinition::deactivate()
{
    return activate(false);
}

std::optional<EventObserver::Event> CarbonDefinition::filter(const Event& event) const
{
    auto type = static_cast<int>(event.type);
    std::uint64_t bit = type >= 0 && type < 64 ? (1ull << type) : 0;
    if (bit & m_mask)
        return m_handler(event);
    return event;
}

}
