#pragma once

#include "Petrin/Foundation/KeyPath.hpp"

#include <any>
#include <map>
#include <optional>
#include <string>
#include <utility>

// Reading and writing nested string-keyed dictionaries by `KeyPath`. Absent values
// are never stored: writing nothing removes the entry, and a dictionary that
// becomes empty on the way is removed from its parent. No locks: callers that
// write paths under one top-level entry from several threads serialise themselves.
namespace petrin {

// How to reach the entries of a string-keyed dictionary type. Given for std::map;
// other dictionary types (property-list dictionaries) specialise it.
template <class Dictionary>
struct KeyPathDictionary;

template <class V, class Compare, class Allocator>
struct KeyPathDictionary<std::map<std::string, V, Compare, Allocator>> {
    using Map = std::map<std::string, V, Compare, Allocator>;
    using Value = V;
    static const Value* find(const Map& map, const std::string& key)
    {
        auto const entry = map.find(key);
        return entry == map.end() ? nullptr : &entry->second;
    }
    static void set(Map& map, const std::string& key, Value value) { map.insert_or_assign(key, std::move(value)); }
    static void erase(Map& map, const std::string& key) { map.erase(key); }
    static bool empty(const Map& map) { return map.empty(); }
};

// How a dictionary's value type holds a nested dictionary. The primary template is
// for value types that cannot: nothing nests, and a nested write removes the entry.
// Value types that can (std::any, property lists) specialise it.
template <class Value>
struct KeyPathValueTraits {
    using Dictionary = std::map<std::string, Value>;
    // The dictionary an entry holds, or null when the entry is something else.
    static const Dictionary* dictionary(const Value&) { return nullptr; }
    // The entry that holds `dictionary`, or nothing when the value type cannot.
    static std::optional<Value> value(Dictionary&&) { return std::nullopt; }
};

template <>
struct KeyPathValueTraits<std::any> {
    using Dictionary = std::map<std::string, std::any>;
    static const Dictionary* dictionary(const std::any& value) { return std::any_cast<Dictionary>(&value); }
    static std::optional<std::any> value(Dictionary&& dictionary) { return std::any(std::move(dictionary)); }
};

template <class Dictionary>
concept KeyPathReachable = requires { typename KeyPathDictionary<Dictionary>::Value; };

template <KeyPathReachable Dictionary>
std::optional<typename KeyPathDictionary<Dictionary>::Value> valueAt(const Dictionary& dictionary, const KeyPath& keyPath)
{
    using Entries = KeyPathDictionary<Dictionary>;
    using Traits = KeyPathValueTraits<typename Entries::Value>;
    std::optional<KeyPathBeheaded> const parts = keyPath.behead();
    if (!parts)
        return std::nullopt;
    auto const* entry = Entries::find(dictionary, parts->head);
    if (!entry)
        return std::nullopt;
    if (parts->tail.isEmpty())
        return *entry;
    if (auto const* child = Traits::dictionary(*entry))
        return valueAt(*child, parts->tail);
    return std::nullopt;
}

template <KeyPathReachable Dictionary>
void setValueAt(Dictionary& dictionary, const KeyPath& keyPath,
    const std::optional<typename KeyPathDictionary<Dictionary>::Value>& newValue)
{
    using Entries = KeyPathDictionary<Dictionary>;
    using Value = typename Entries::Value;
    using Traits = KeyPathValueTraits<Value>;
    std::optional<KeyPathBeheaded> const parts = keyPath.behead();
    if (!parts)
        return;
    if (parts->tail.isEmpty()) {
        if (newValue)
            Entries::set(dictionary, parts->head, *newValue);
        else
            Entries::erase(dictionary, parts->head);
        return;
    }
    // An entry of another kind is replaced by a fresh dictionary (or removed below).
    typename Traits::Dictionary child;
    if (auto const* entry = Entries::find(dictionary, parts->head)) {
        if (auto const* existing = Traits::dictionary(*entry))
            child = *existing;
    }
    setValueAt(child, parts->tail, newValue);
    if (KeyPathDictionary<typename Traits::Dictionary>::empty(child)) {
        Entries::erase(dictionary, parts->head);
        return;
    }
    if (std::optional<Value> wrapped = Traits::value(std::move(child)))
        Entries::set(dictionary, parts->head, std::move(*wrapped));
    else
        Entries::erase(dictionary, parts->head);
}

// Reads the value at the path, lets `change` edit it (an absent value is nullopt)
// and writes it back by the same rules as `setValueAt`.
template <KeyPathReachable Dictionary, class Change>
void modifyValueAt(Dictionary& dictionary, const KeyPath& keyPath, Change&& change)
{
    auto current = valueAt(dictionary, keyPath);
    change(current);
    setValueAt(dictionary, keyPath, std::as_const(current));
}

}
