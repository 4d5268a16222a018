#pragma once

#include "Petrin/Foundation/KeyPath.Dictionary.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Dotted paths on a top-level store of values by key (the user defaults): the first
// segment is the store's key, the rest is a path into the dictionary stored there.
// A write is a read of the top-level entry, a change in memory and a write back,
// so two threads writing under the same first segment can lose an update.
namespace petrin {

// A store of values by string key; setting nothing removes the key.
template <class Store>
concept KeyValueStore = requires(Store& store, const Store& constStore, const std::string& key,
    std::optional<typename Store::Value> value) {
    { constStore.object(key) } -> std::convertible_to<std::optional<typename Store::Value>>;
    store.set(key, std::move(value));
};

// An interface for stores that are not templates of their own; adapters derive from it.
template <class V>
class KeyValueStoreBase {
public:
    using Value = V;
    virtual ~KeyValueStoreBase() = default;
    virtual std::optional<Value> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, std::optional<Value> value) = 0;
};

template <KeyValueStore Store>
std::optional<typename Store::Value> valueAt(const Store& store, const KeyPath& keyPath)
{
    using Value = typename Store::Value;
    using Traits = KeyPathValueTraits<Value>;
    std::optional<KeyPathBeheaded> const parts = keyPath.behead();
    if (!parts)
        return std::nullopt;
    std::optional<Value> const top = store.object(parts->head);
    if (parts->tail.isEmpty())
        return top;
    if (!top)
        return std::nullopt;
    auto const* dictionary = Traits::dictionary(*top);
    if (!dictionary)
        return std::nullopt;
    return valueAt(*dictionary, parts->tail);
}

template <KeyValueStore Store>
void setValueAt(Store& store, const KeyPath& keyPath, const std::optional<typename Store::Value>& newValue)
{
    using Value = typename Store::Value;
    using Traits = KeyPathValueTraits<Value>;
    std::optional<KeyPathBeheaded> const parts = keyPath.behead();
    if (!parts)
        return;
    if (parts->tail.isEmpty()) {
        store.set(parts->head, newValue);
        return;
    }
    // Whatever else the key holds is replaced by a dictionary.
    typename Traits::Dictionary dictionary;
    if (std::optional<Value> const top = store.object(parts->head)) {
        if (auto const* existing = Traits::dictionary(*top))
            dictionary = *existing;
    }
    setValueAt(dictionary, parts->tail, newValue);
    if (dictionary.empty()) {
        store.set(parts->head, std::nullopt);
        return;
    }
    store.set(parts->head, Traits::value(std::move(dictionary)));
}

template <KeyValueStore Store, class Change>
void modifyValueAt(Store& store, const KeyPath& keyPath, Change&& change)
{
    using Value = typename Store::Value;
    std::optional<Value> current = valueAt(store, keyPath);
    change(current);
    setValueAt(store, keyPath, std::as_const(current));
}

// The dotted-string forms.
template <KeyValueStore Store>
std::optional<typename Store::Value> objectForKeyPath(const Store& store, std::string_view dotted)
{
    return valueAt(store, KeyPath(dotted));
}

template <KeyValueStore Store>
void setForKeyPath(Store& store, const std::optional<typename Store::Value>& value, std::string_view dotted)
{
    setValueAt(store, KeyPath(dotted), value);
}

}
