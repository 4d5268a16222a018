#pragma once

#include "Petrin/Foundation/KeyPath.Dictionary.hpp"

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace petrin {

// Converts an information-dictionary value to the type a caller asks for; nothing
// when it holds another type. Value types other than std::any specialise it.
template <class Value, class T>
struct InfoValueCast {
    static std::optional<T> cast(const Value& value)
    {
        if constexpr (std::is_same_v<T, Value>)
            return value;
        else if constexpr (std::is_same_v<Value, std::any>) {
            if (auto const* typed = std::any_cast<T>(&value))
                return *typed;
            return std::nullopt;
        } else
            return std::nullopt;
    }
};

// The application's information dictionary (name, versions, identifiers) with a
// cached lookup by dotted path. Any thread: the cache is swapped whole through an
// atomic pointer, so concurrent first lookups may compute an entry twice but never
// see a torn cache.
template <class Value>
class BasicBundle {
public:
    using Dictionary = typename KeyPathValueTraits<Value>::Dictionary;

    // `readInfoDictionary` gives the dictionary, or nothing for a bundle without one.
    static std::shared_ptr<BasicBundle> make(std::function<std::optional<Dictionary>()> readInfoDictionary)
    {
        return std::shared_ptr<BasicBundle>(new BasicBundle(std::move(readInfoDictionary)));
    }

    static std::shared_ptr<BasicBundle> make(std::optional<Dictionary> infoDictionary)
    {
        return make([infoDictionary = std::move(infoDictionary)] { return infoDictionary; });
    }

    std::optional<Dictionary> infoDictionary() const { return m_readInfoDictionary(); }

    // The value at the dotted path as T. With `cache`, the first answer for a path,
    // absent answers included, is kept for the bundle's lifetime.
    template <class T>
    std::optional<T> objectForInfoDictionary(std::string_view keyPath, bool cache) const
    {
        std::string const key(keyPath);
        std::shared_ptr<const Cache> cached;
        if (cache) {
            cached = m_cache.load();
            auto const entry = cached->find(key);
            if (entry != cached->end())
                return converted<T>(entry->second);
        }
        std::optional<Dictionary> const info = infoDictionary();
        if (!info)
            return std::nullopt;
        std::optional<Value> const result = valueAt(*info, KeyPath(keyPath));
        if (cache) {
            auto updated = std::make_shared<Cache>(*cached);
            updated->insert_or_assign(key, result);
            m_cache.store(std::move(updated));
        }
        return converted<T>(result);
    }

private:
    using Cache = std::map<std::string, std::optional<Value>>;

    explicit BasicBundle(std::function<std::optional<Dictionary>()> readInfoDictionary)
        : m_readInfoDictionary(std::move(readInfoDictionary))
        , m_cache(std::make_shared<const Cache>())
    {
    }

    template <class T>
    static std::optional<T> converted(const std::optional<Value>& value)
    {
        if (!value)
            return std::nullopt;
        return InfoValueCast<Value, T>::cast(*value);
    }

    std::function<std::optional<Dictionary>()> const m_readInfoDictionary;
    mutable std::atomic<std::shared_ptr<const Cache>> m_cache;
};

}
