#include "Tavro/Sharing/Sharing.Center.hpp"

#include "Tavro/Sharing/Sharing.Center.Item.hpp"

#include "Bindle/ObservationMode.hpp"
#include "Internal/Log/Logger.hpp"
#include "Persist/Model/Integration.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Fetch.hpp"

#include <algorithm>

namespace tavro {

std::shared_ptr<SharingCenter> SharingCenter::defaultInstance()
{
    static const auto center = make();
    return center;
}

std::shared_ptr<SharingCenter> SharingCenter::make()
{
    return std::shared_ptr<SharingCenter>(new SharingCenter());
}

SharingCenter::SharingCenter()
    : m_lock(sturdel::Lock::make())
    , m_integrations(Integrations {}, m_lock)
    , m_items(Items {}, m_lock)
    , m_integrationsPipe(IntegrationsSignal::pipe())
    , m_itemsPipe(ItemsSignal::pipe())
{
}

SharingCenter::~SharingCenter()
{
    if (m_harkline)
        m_harkline->dispose();
}

SharingCenter::Integrations SharingCenter::integrations() const
{
    return m_integrations.get();
}

SharingCenter::Items SharingCenter::items() const
{
    return m_items.get();
}

std::shared_ptr<bindle::PropertyProxy<SharingCenter, SharingCenter::Integrations>> SharingCenter::reactiveIntegrations()
{
    static const bindle::PropertyAccessor<SharingCenter, Integrations> accessor([](const SharingCenter& center) { return center.integrations(); });
    return bindle::PropertyProxy<SharingCenter, Integrations>::make(shared_from_this(), accessor, m_integrationsPipe.output);
}

void SharingCenter::setIntegrations(Integrations integrations)
{
    m_integrations.set(std::move(integrations));
    m_integrationsPipe.input.send(m_integrations.get());
}

void SharingCenter::registerCenter()
{
    // Tokens of accounts whose rows went while the secret store could not be reached,
    // or written by a connection that never committed.
    try {
        if (auto stack = platform::store::DataStack::defaultStack(); stack && stack->hasStorage())
            persist::Integration::removeTokensNoneNames(stack->mainContext().fetchAll(platform::store::From<persist::Integration>()));
    } catch (const std::exception& error) {
        internal::Logger::defaultInstance()->logError(std::string("Could not remove the tokens no account names: ") + error.what());
    }
    if (m_harkline)
        m_harkline->dispose();
    m_observer = persist::ReactiveListObserver<persist::Integration>::make(
        platform::store::From<persist::Integration>().orderBy(platform::store::OrderBy::ascending("date")));
    std::weak_ptr<SharingCenter> weak = weak_from_this();
    auto producer = bindle::detail::observeIn(m_observer->objectsProperty()->producer(), bindle::ObservationMode::asynchronous);
    m_harkline = producer.startWithValues([weak](const Integrations& integrations) {
        if (auto self = weak.lock())
            self->setIntegrations(integrations);
    });
}

void SharingCenter::add(const std::shared_ptr<Item>& item)
{
    bool added = m_items.update([&](Items& items) {
        if (std::find(items.begin(), items.end(), item) != items.end())
            return false;
        items.push_back(item);
        return true;
    });
    if (added)
        m_itemsPipe.input.send(items());
}

void SharingCenter::remove(const std::shared_ptr<Item>& item)
{
    std::shared_ptr<Item> removed;
    m_items.update([&](Items& items) {
        auto found = std::find(items.begin(), items.end(), item);
        if (found == items.end())
            return;
        removed = *found;
        items.erase(found);
    });
    if (removed)
        m_itemsPipe.input.send(items());
}

std::shared_ptr<SharingCenter::Item> SharingCenter::share(const SharedMedia& media, const std::shared_ptr<persist::Integration>& integration)
{
    auto running = m_items.update([&](const Items& items) -> std::shared_ptr<Item> {
        for (const auto& item : items) {
            // An ended upload waiting for its removal is not the running one.
            if (item->media().item == media.item && item->integration() == integration && !item->state().isTerminated())
                return item;
        }
        return nullptr;
    });
    if (running)
        return running;

    auto item = Item::make(media, integration);
    if (item->state().isTerminated())
        return item;

    std::weak_ptr<SharingCenter> weak = weak_from_this();
    // Holds the upload until its state signal completes with its terminal state.
    bindle::detail::observeIn(item->didTerminate(), bindle::ObservationMode::asynchronous).observeValues([weak, item](const Item::Unit&) {
        if (auto self = weak.lock())
            self->remove(item);
    });
    add(item);
    // It may have ended on another thread before it was listed, after the watch
    // already tried to remove it.
    if (item->state().isTerminated())
        remove(item);
    return item;
}

}
