#pragma once

#include "Platform/Foundation/PropertyList.hpp"
#include "Sturdel/Error.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace persist {

using platform::foundation::PropertyList;

// Dotted key paths ("export.gif.speedMultiplier") into nested property-list
// dictionaries, for editing a document's property lists as plain dictionaries.
// Components are cut at every "."; empty ones are dropped, and a path with none
// left is invalid. Unlike the key paths of the drawing layer, these never keep
// empty components.
//
// Every operation takes the dictionary as a value; the mutating forms assign the
// result back only when the operation succeeded.
struct KeyPathError : sturdel::Error {
    enum class Kind {
        cannotGetValue, // nothing of the requested kind at the key path
        cannotSetValue, // the key path given to a write or a removal is invalid
    };

    KeyPathError(Kind kind, std::string key) : kind(kind), key(std::move(key)) { }

    static KeyPathError cannotGetValue(std::string key) { return { Kind::cannotGetValue, std::move(key) }; }
    static KeyPathError cannotSetValue(std::string key) { return { Kind::cannotSetValue, std::move(key) }; }

    std::string description() const override;
    std::string domain() const override { return "Dictionary.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(kind); }

    friend bool operator==(const KeyPathError& left, const KeyPathError& right)
    {
        return left.kind == right.kind && left.key == right.key;
    }

    Kind kind;
    // The key path as the failing level saw it (a tail of the caller's path).
    std::string key;
};

namespace keypath {

std::vector<std::string> components(std::string_view keyPath);
std::string rest(const std::vector<std::string>& components);

template<typename T>
struct IsOptional : std::false_type { };
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Value = T;
};

// The entry's value converted to T (the property list's own bridging), or none.
template<typename T>
std::optional<T> convert(const PropertyList& value)
{
    return value.as<T>();
}

}

// The value at `keyPath` as T. A missing intermediate level reads as an empty
// dictionary; for an optional T a missing entry reads as none, while an entry of
// another kind fails. Throws KeyPathError::cannotGetValue.
template<typename T>
T value(const PropertyList::Dictionary& dictionary, std::string_view keyPath)
{
    auto parts = keypath::components(keyPath);
    if (parts.empty())
        throw KeyPathError::cannotGetValue(std::string(keyPath));
    const auto& first = parts.front();
    const PropertyList* entry = dictionary.find(first);
    if (parts.size() == 1) {
        if constexpr (keypath::IsOptional<T>::value) {
            if (!entry)
                return std::nullopt;
            if (auto converted = keypath::convert<typename keypath::IsOptional<T>::Value>(*entry))
                return T(std::move(*converted));
        } else {
            if (entry) {
                if (auto converted = keypath::convert<T>(*entry))
                    return std::move(*converted);
            }
        }
        throw KeyPathError::cannotGetValue(std::string(keyPath));
    }
    if (!entry)
        return value<T>(PropertyList::Dictionary(), keypath::rest(parts));
    if (auto nested = entry->dictionary())
        return value<T>(*nested, keypath::rest(parts));
    throw KeyPathError::cannotGetValue(std::string(keyPath));
}

// A copy with `newValue` stored at `keyPath`, missing levels made as dictionaries.
// Throws cannotSetValue for an invalid path and cannotGetValue (naming the level)
// when a level on the way is not a dictionary.
PropertyList::Dictionary valueSetting(const PropertyList::Dictionary& dictionary, PropertyList newValue, std::string_view keyPath);
// A copy without the entry at `keyPath`; levels left empty go as well. A missing
// entry is no error.
PropertyList::Dictionary valueRemoving(const PropertyList::Dictionary& dictionary, std::string_view keyPath);

// The same, assigned back. A property list holds no null, so setting no value
// removes the entry.
void valueSet(PropertyList::Dictionary& dictionary, std::optional<PropertyList> newValue, std::string_view keyPath);
void valueRemove(PropertyList::Dictionary& dictionary, std::string_view keyPath);

}
