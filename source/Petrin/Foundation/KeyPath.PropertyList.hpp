#pragma once

#include "Petrin/Foundation/Bundle.hpp"
#include "Petrin/Foundation/KeyPath.Dictionary.hpp"
#include "Platform/Foundation/PropertyList.hpp"

#include <optional>
#include <string>

// Dotted key paths over property-list dictionaries, the form the user defaults
// and the application's information dictionary keep their values in.
namespace petrin {

template <>
struct KeyPathDictionary<platform::foundation::PropertyList::Dictionary> {
    using Dictionary = platform::foundation::PropertyList::Dictionary;
    using Value = platform::foundation::PropertyList;
    static const Value* find(const Dictionary& dictionary, const std::string& key) { return dictionary.find(key); }
    static void set(Dictionary& dictionary, const std::string& key, Value value) { dictionary.set(key, std::move(value)); }
    static void erase(Dictionary& dictionary, const std::string& key) { dictionary.erase(key); }
    static bool empty(const Dictionary& dictionary) { return dictionary.empty(); }
};

template <>
struct KeyPathValueTraits<platform::foundation::PropertyList> {
    using Value = platform::foundation::PropertyList;
    using Dictionary = Value::Dictionary;
    static const Dictionary* dictionary(const Value& value) { return value.dictionary(); }
    static std::optional<Value> value(Dictionary&& dictionary) { return Value(std::move(dictionary)); }
};

template <class T>
struct InfoValueCast<platform::foundation::PropertyList, T> {
    static std::optional<T> cast(const platform::foundation::PropertyList& value) { return value.template as<T>(); }
};

using Bundle = BasicBundle<platform::foundation::PropertyList>;

}
