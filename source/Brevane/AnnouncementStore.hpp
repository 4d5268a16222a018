#pragma once

#include "Platform/Foundation/PropertyList.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brevane {

// A small typed key-value store in which an announcement keeps what it must
// remember across launches (counts, dates, answers). The base stores nothing:
// every read is absent and every write is dropped; subclasses override the two
// key operations `getValue` and `setValue`, and every typed and attribute form
// goes through them. Values are property-list values; a typed read is absent when
// the stored value does not read as that type (the platform's number bridging
// applies: an integral number reads as an integer or a double).
class AnnouncementStore {
public:
    // A named key, declared by the application as a constant.
    struct Attribute {
        std::string rawValue;

        explicit Attribute(std::string rawValue)
            : rawValue(std::move(rawValue))
        {
        }
        friend bool operator==(const Attribute&, const Attribute&) = default;
    };

    using Value = platform::foundation::PropertyList;

    static std::shared_ptr<AnnouncementStore> make();
    virtual ~AnnouncementStore() = default;

    virtual std::optional<Value> getValue(const std::string& key) const;
    // Absent removes the entry.
    virtual void setValue(const std::string& key, std::optional<Value> value);

    template <class T>
    std::optional<T> get(const std::string& key) const
    {
        std::optional<Value> const stored = getValue(key);
        if (!stored)
            return std::nullopt;
        return stored->template as<T>();
    }

    // The stored value, or `defaultValue` (written first when `set` is true).
    template <class T>
    T get(const std::string& key, T defaultValue, bool set)
    {
        if (std::optional<T> stored = get<T>(key))
            return *stored;
        if (set)
            this->set<T>(key, defaultValue);
        return defaultValue;
    }

    template <class T>
    void set(const std::string& key, const std::optional<T>& value)
    {
        setValue(key, value ? std::optional<Value>(Value(*value)) : std::nullopt);
    }

    template <class T>
    std::optional<T> get(const Attribute& attribute) const
    {
        return get<T>(attribute.rawValue);
    }

    template <class T>
    T get(const Attribute& attribute, T defaultValue, bool set = true)
    {
        return get<T>(attribute.rawValue, std::move(defaultValue), set);
    }

    template <class T>
    void set(const Attribute& attribute, const std::optional<T>& value)
    {
        set<T>(attribute.rawValue, value);
    }

protected:
    AnnouncementStore() = default;
};

}
