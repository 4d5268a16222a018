#include "Internal/Preferences.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace internal {

using platform::foundation::UserDefaults;

namespace {

struct SharedStore {
    std::mutex mutex;
    std::atomic<Preferences*> current { nullptr };
    // Every store that was ever shared stays alive, so that `current()` can hand out a
    // plain reference without counting (replacing the store is rare: tests do it).
    std::vector<std::shared_ptr<Preferences>> everShared;
    platform::reactive::Signal<std::shared_ptr<Preferences>>::Pipe replacements = platform::reactive::Signal<std::shared_ptr<Preferences>>::pipe();
};

SharedStore& sharedStore()
{
    static auto* store = new SharedStore;
    return *store;
}

}

std::shared_ptr<Preferences> Preferences::make(std::shared_ptr<UserDefaults> defaults)
{
    return std::shared_ptr<Preferences>(new Preferences(defaults ? std::move(defaults) : UserDefaults::standard()));
}

Preferences::Preferences(std::shared_ptr<UserDefaults> defaults)
    : m_defaults(std::move(defaults))
    , m_changes(platform::reactive::Signal<Change>::pipe())
{
}

std::shared_ptr<Preferences> Preferences::shared()
{
    auto& store = sharedStore();
    std::lock_guard guard(store.mutex);
    if (!store.current.load(std::memory_order_acquire)) {
        store.everShared.push_back(make());
        store.current.store(store.everShared.back().get(), std::memory_order_release);
    }
    Preferences* current = store.current.load(std::memory_order_acquire);
    for (auto& kept : store.everShared) {
        if (kept.get() == current)
            return kept;
    }
    return nullptr;
}

void Preferences::setShared(std::shared_ptr<Preferences> preferences)
{
    if (!preferences)
        return;
    auto& store = sharedStore();
    {
        std::lock_guard guard(store.mutex);
        if (store.current.load(std::memory_order_acquire) == preferences.get())
            return;
        bool known = false;
        for (auto& kept : store.everShared)
            known = known || kept == preferences;
        if (!known)
            store.everShared.push_back(preferences);
        store.current.store(preferences.get(), std::memory_order_release);
    }
    // Outside the lock: a follower reads through the new store at once.
    store.replacements.input.send(preferences);
}

platform::reactive::Signal<std::shared_ptr<Preferences>> Preferences::sharedReplacements()
{
    return sharedStore().replacements.output;
}

Preferences& Preferences::current()
{
    if (Preferences* current = sharedStore().current.load(std::memory_order_acquire))
        return *current;
    return *shared();
}

StoredValue Preferences::value(std::string_view key, const StoredValue& defaultValue) const
{
    auto stored = m_defaults->object(key);
    return stored ? stored : defaultValue;
}

void Preferences::setValue(StoredValue value, const std::string& key)
{
    m_defaults->set(key, value);
    m_changes.input.send(Change { key, std::move(value) });
}

void Preferences::clear(const std::string& key)
{
    m_defaults->removeObject(key);
    m_changes.input.send(Change { key, std::nullopt });
}

platform::reactive::Signal<StoredValue> Preferences::valueSignal(std::string key) const
{
    return m_changes.output.filter([key = std::move(key)](const Change& change) { return change.key == key; }).map([](const Change& change) {
        return change.value;
    });
}

}
