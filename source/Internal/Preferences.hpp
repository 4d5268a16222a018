#pragma once

#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Defaulting.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace internal {

template<typename Value>
class Preference;
template<typename Value>
class PreferenceCoder;

// The stored form of a setting: absent, or one property-list value as the user
// defaults hold it.
using StoredValue = std::optional<platform::foundation::PropertyList>;

// The one way to the user's settings: a user-defaults object plus a change signal on
// which every write and clear made through the store is sent as (key, value).
//
// Usable from any thread; it takes no lock of its own (the user defaults are
// thread-safe). The change is sent on the writing thread after the write, so
// observers run before the write returns.
class Preferences {
public:
    struct Change {
        std::string key;
        StoredValue value;
    };

    // Over `defaults`, or over the standard user defaults when null.
    static std::shared_ptr<Preferences> make(std::shared_ptr<platform::foundation::UserDefaults> defaults = nullptr);

    // The store every Preference uses; the first read makes one over the standard
    // user defaults, once, whichever threads race to it.
    static std::shared_ptr<Preferences> shared();
    // Replaces it for all later Preference operations.
    static void setShared(std::shared_ptr<Preferences> preferences);
    // Each store that `setShared` made the shared one when it was not already, sent on
    // the replacing thread once the replacement is made: for what lives for the whole
    // run and follows the shared store, where an observation stays with the store it
    // began on.
    static platform::reactive::Signal<std::shared_ptr<Preferences>> sharedReplacements();
    // The shared store without taking a reference: the hot path of a Preference read.
    // Valid for the whole run, since a store made shared is never destroyed.
    static Preferences& current();

    const std::shared_ptr<platform::foundation::UserDefaults>& defaults() const { return m_defaults; }

    // The value stored under `key`, or `defaultValue` when there is none. Sends nothing.
    StoredValue value(std::string_view key, const StoredValue& defaultValue) const;
    // Writes the value (absent removes the key), then sends (key, value) — also when
    // the value equals the old one.
    void setValue(StoredValue value, const std::string& key);
    // Removes the key, then sends (key, absent), also when there was nothing to remove.
    void clear(const std::string& key);

    // Every change made through this store.
    platform::reactive::Signal<Change> changes() const { return m_changes.output; }
    // The values sent for `key` (plain string equality).
    platform::reactive::Signal<StoredValue> valueSignal(std::string key) const;

    // The factories of the settings (defined in Preference.hpp). `initial` is the
    // stored form used in place of an absent key, before decoding.
    // A preference without a coder:
    template<typename Value>
    static std::shared_ptr<Preference<Value>> preference(std::string key, StoredValue initial = std::nullopt);
    // A preference with `coder`:
    template<typename Value>
    static std::shared_ptr<Preference<Value>> preference(
        std::string key, std::shared_ptr<const PreferenceCoder<Value>> coder, StoredValue initial = std::nullopt);
    // A new preference (key, coder, initial) that reads `defaultValue` while its
    // decoded value is absent; a null coder is the plain conversion.
    template<typename Value>
    static std::shared_ptr<sturdel::MutableDefaulting<Value>> defaultingPreference(
        std::string key, std::shared_ptr<const PreferenceCoder<Value>> coder, Value defaultValue, StoredValue initial = std::nullopt);

private:
    explicit Preferences(std::shared_ptr<platform::foundation::UserDefaults> defaults);

    const std::shared_ptr<platform::foundation::UserDefaults> m_defaults;
    platform::reactive::Signal<Change>::Pipe m_changes;
};

}
