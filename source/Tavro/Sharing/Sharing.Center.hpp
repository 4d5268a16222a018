#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Persist/Observer/ReactiveListObserver.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"

#include <memory>
#include <vector>

namespace persist {
class Integration;
class Media;
}

namespace tavro {

// What an upload needs of a library item: the item itself, compared by identity,
// and its stored entity as it was when the upload started.
struct SharedMedia {
    std::shared_ptr<const void> item;
    std::shared_ptr<persist::Media> model;

    // Any library item that answers `model()` with its stored entity.
    template<typename MediaItem>
    static SharedMedia of(const std::shared_ptr<MediaItem>& item)
    {
        return { item, item ? item->model() : nullptr };
    }
};

// The process's registry of cloud sharing: the connected accounts, live from the
// store, and the uploads running now, at most one per library item and account.
//
// `share` is called on the main thread. The account list is stored and sent on
// the registration's background queue, ended uploads are dropped on the
// termination watch's queue; both lists change only under the center's lock and
// their signals carry a fresh read, sent after the lock is released.
class SharingCenter : public std::enable_shared_from_this<SharingCenter> {
public:
    class Item;
    using Integrations = std::vector<std::shared_ptr<persist::Integration>>;
    using Items = std::vector<std::shared_ptr<Item>>;
    using IntegrationsSignal = platform::reactive::Signal<Integrations, platform::reactive::NoError>;
    using ItemsSignal = platform::reactive::Signal<Items, platform::reactive::NoError>;

    static std::shared_ptr<SharingCenter> defaultInstance();
    // A center of its own (tests); the application uses the default one.
    static std::shared_ptr<SharingCenter> make();
    ~SharingCenter();

    Integrations integrations() const;
    Items items() const;
    IntegrationsSignal integrationsSignal() const { return m_integrationsPipe.output; }
    ItemsSignal itemsSignal() const { return m_itemsPipe.output; }
    // `integrations()` and its changes, for the sharing menus.
    std::shared_ptr<bindle::PropertyProxy<SharingCenter, Integrations>> reactiveIntegrations();

    void add(const std::shared_ptr<Item>& item);
    void remove(const std::shared_ptr<Item>& item);

    // Starts following the stored accounts (ordered by the date they were
    // connected). Once, when the library store is ready; main thread.
    void registerCenter();

    // The running upload of this library item to this account, or a new one it
    // starts. An upload that ends before it could be listed is returned unlisted.
    std::shared_ptr<Item> share(const SharedMedia& media, const std::shared_ptr<persist::Integration>& integration);
    template<typename MediaItem>
    std::shared_ptr<Item> share(const std::shared_ptr<MediaItem>& media, const std::shared_ptr<persist::Integration>& integration)
    {
        return share(SharedMedia::of(media), integration);
    }

private:
    SharingCenter();
    void setIntegrations(Integrations integrations);

    std::shared_ptr<sturdel::Lock> m_lock;
    sturdel::Atomic<Integrations> m_integrations;
    sturdel::Atomic<Items> m_items;
    platform::reactive::DisposablePtr m_harkline;
    std::shared_ptr<persist::ReactiveListObserver<persist::Integration>> m_observer;
    IntegrationsSignal::Pipe m_integrationsPipe;
    ItemsSignal::Pipe m_itemsPipe;
};

}
