#pragma once

#include "Internal/Preferences.hpp"
#include "Sturdel/ActionDisposable.hpp"
#include "Sturdel/Coder.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Mutable.hpp"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace internal {

namespace detail {

// The value types the plain conversion handles; any other needs a coder.
template<typename Value>
inline constexpr bool isStorable = std::is_same_v<Value, bool> || std::is_integral_v<Value> || std::is_same_v<Value, double>
    || std::is_same_v<Value, std::string> || std::is_same_v<Value, platform::foundation::PropertyList>
    || std::is_same_v<Value, platform::foundation::PropertyList::Data> || std::is_same_v<Value, platform::foundation::PropertyList::Date>
    || std::is_same_v<Value, platform::foundation::PropertyList::Array> || std::is_same_v<Value, platform::foundation::PropertyList::Dictionary>;

}

// Converts between the stored form of a setting and its typed value. The base is
// the plain conversion: a stored value reads as itself when it is of the value type
// (numbers by the platform's bridging: an integral number reads as an integer, any
// number as a double, 0/1 or a Boolean as a Boolean) and as absent otherwise; a
// present value is stored as it is. Subclasses override either direction
// (a hotkey as an integer, a rectangle as a string, ...). For a value type outside
// the property-list types the plain conversion reads everything as absent and
// writes absent: such a type needs a coder.
template<typename Value>
class PreferenceCoder : public sturdel::Coder<std::optional<Value>, StoredValue> {
public:
    virtual ~PreferenceCoder() = default;

    std::optional<Value> decode(const StoredValue& stored) const override
    {
        if constexpr (detail::isStorable<Value>) {
            if (stored)
                return stored->template as<Value>();
        }
        return std::nullopt;
    }

    StoredValue encode(const std::optional<Value>& value) const override
    {
        if constexpr (detail::isStorable<Value>) {
            if (value)
                return platform::foundation::PropertyList(*value);
        }
        return std::nullopt;
    }

    // True when `decodeInPlace` may read the stored value where the store keeps it,
    // under the store's lock: the decoding is short and touches no other store or
    // lock. A preference then reads without copying the stored value.
    virtual bool decodesInPlace() const { return false; }
    // `decode` of the stored value (null when absent), read in place.
    virtual std::optional<Value> decodeInPlace(const platform::foundation::PropertyList* stored) const
    {
        return decode(stored ? StoredValue(*stored) : std::nullopt);
    }
};

// A coder whose decoding reads the stored value in place (see `decodesInPlace`):
// subclasses write `decodeInPlace`, and `decode` goes through it.
template<typename Value>
class InPlacePreferenceCoder : public PreferenceCoder<Value> {
public:
    std::optional<Value> decode(const StoredValue& stored) const final { return decodeInPlace(stored ? &*stored : nullptr); }
    bool decodesInPlace() const final { return true; }
    std::optional<Value> decodeInPlace(const platform::foundation::PropertyList* stored) const override = 0;
};

// One typed key of the shared preference store, as a Sturdel Mutable of an optional
// value. Every read and write goes to the store that `Preferences::shared()` holds at
// that moment; nothing is cached. Reading substitutes `initial` for an absent key
// before decoding. Observers hear every write and clear of the key made through the
// store that was shared when they started observing, synchronously on the writing
// thread; observing does not deliver the current value.
//
// Usable from any thread; holds no state beyond its three read-only fields.
template<typename Value>
class Preference : public sturdel::Mutable<std::optional<Value>> {
public:
    using Coder = PreferenceCoder<Value>;

    static std::shared_ptr<Preference> make(std::string key, std::shared_ptr<const Coder> coder = nullptr, StoredValue initial = std::nullopt)
    {
        return std::shared_ptr<Preference>(new Preference(std::move(key), std::move(coder), std::move(initial)));
    }

    // Reads the store directly rather than through the base's getter function: a
    // read is the hot path of every setting (composites read several keys at once).
    std::optional<Value> get() const override { return read(*m_fields); }

    // Whether `decodeStored` may run under the store's lock: plain, or a coder that
    // decodes in place.
    bool decodesInPlace() const { return !m_fields->coder || m_fields->coder->decodesInPlace(); }
    // The value of the stored form `stored` (null when absent), as a read would give
    // it, read in place: for composites reading several keys in one
    // `UserDefaults::readMany`. Only where `decodesInPlace()`.
    std::optional<Value> decodeStored(const platform::foundation::PropertyList* stored) const
    {
        const platform::foundation::PropertyList* raw = stored ? stored : (m_fields->initial ? &*m_fields->initial : nullptr);
        if (!m_fields->coder)
            return plainDecode(raw);
        return m_fields->coder->decodeInPlace(raw);
    }

    const std::string& key() const { return m_fields->key; }
    const std::shared_ptr<const Coder>& coder() const { return m_fields->coder; }
    const StoredValue& initial() const { return m_fields->initial; }

protected:
    // For subclasses that read or write elsewhere (overriding `get` and `set`) and
    // keep the key, the store and the change signal of this one.
    Preference(std::string key, std::shared_ptr<const Coder> coder, StoredValue initial)
        : Preference(std::make_shared<const Fields>(Fields { std::move(key), std::move(coder), std::move(initial) }))
    {
    }

private:
    struct Fields {
        std::string key;
        std::shared_ptr<const Coder> coder;
        StoredValue initial;

        std::optional<Value> decode(const StoredValue& stored) const
        {
            const StoredValue& raw = stored ? stored : initial;
            if (coder)
                return coder->decode(raw);
            return Coder().Coder::decode(raw);
        }
        StoredValue encode(const std::optional<Value>& value) const
        {
            if (coder)
                return coder->encode(value);
            return Coder().Coder::encode(value);
        }
    };

    explicit Preference(std::shared_ptr<const Fields> fields)
        : sturdel::Mutable<std::optional<Value>>(getter(fields), setter(fields), registration(fields))
        , m_fields(std::move(fields))
    {
    }

    static typename sturdel::Mutable<std::optional<Value>>::Getter getter(std::shared_ptr<const Fields> fields)
    {
        return [fields] { return read(*fields); };
    }

    // The plain conversion and coders that decode in place read the stored value
    // where it lies; any other coder gets a copy, decoded outside the store's lock.
    static std::optional<Value> read(const Fields& fields)
    {
        const auto& defaults = *Preferences::current().defaults();
        const platform::foundation::PropertyList* initial = fields.initial ? &*fields.initial : nullptr;
        if (!fields.coder) {
            return defaults.read(fields.key, [&](const platform::foundation::PropertyList* stored) { return plainDecode(stored ? stored : initial); });
        }
        if (fields.coder->decodesInPlace()) {
            return defaults.read(fields.key,
                [&](const platform::foundation::PropertyList* stored) { return fields.coder->decodeInPlace(stored ? stored : initial); });
        }
        return fields.decode(defaults.object(fields.key));
    }

    static std::optional<Value> plainDecode(const platform::foundation::PropertyList* raw)
    {
        if constexpr (detail::isStorable<Value>) {
            if (raw)
                return raw->template as<Value>();
        }
        return std::nullopt;
    }

    static typename sturdel::Mutable<std::optional<Value>>::Setter setter(std::shared_ptr<const Fields> fields)
    {
        return [fields](const std::optional<Value>& value) { Preferences::current().setValue(fields->encode(value), fields->key); };
    }

    // The change signal is the only path to observers: the base keeps no observer list
    // for a preference, so each observer hears each write exactly once.
    static sturdel::ObserverRegistration<std::optional<Value>> registration(std::shared_ptr<const Fields> fields)
    {
        return [fields](sturdel::Observer<std::optional<Value>> observer) -> std::shared_ptr<sturdel::Disposable> {
            auto subscription = Preferences::shared()
                                    ->valueSignal(fields->key)
                                    .map([fields](const StoredValue& stored) { return fields->decode(stored); })
                                    .observeValues([observer = std::move(observer)](const std::optional<Value>& value) { observer(value); });
            return sturdel::ActionDisposable::make([subscription] {
                if (subscription)
                    subscription->dispose();
            });
        };
    }

    std::shared_ptr<const Fields> m_fields;
};

// A preference read as `defaultValue` while its decoded value is absent; reads go
// straight to the preference (the base would pass through two getter functions).
template<typename Value>
class DefaultingPreference final : public sturdel::MutableDefaulting<Value> {
public:
    static std::shared_ptr<DefaultingPreference> make(std::shared_ptr<Preference<Value>> preference, Value defaultValue)
    {
        return std::shared_ptr<DefaultingPreference>(new DefaultingPreference(std::move(preference), std::move(defaultValue)));
    }

    Value get() const override
    {
        auto value = m_preference->get();
        return value ? std::move(*value) : this->defaultValue();
    }

    const std::shared_ptr<Preference<Value>>& preference() const { return m_preference; }

private:
    DefaultingPreference(std::shared_ptr<Preference<Value>> preference, Value defaultValue)
        : sturdel::MutableDefaulting<Value>(sturdel::detail::optionalGetter<Value>(preference),
            sturdel::detail::optionalSetter<Value>(preference), sturdel::detail::defaultingRegistration<Value>(preference, defaultValue),
            defaultValue)
        , m_preference(std::move(preference))
    {
    }

    std::shared_ptr<Preference<Value>> m_preference;
};

template<typename Value>
std::shared_ptr<Preference<Value>> Preferences::preference(std::string key, StoredValue initial)
{
    return Preference<Value>::make(std::move(key), nullptr, std::move(initial));
}

template<typename Value>
std::shared_ptr<Preference<Value>> Preferences::preference(
    std::string key, std::shared_ptr<const PreferenceCoder<Value>> coder, StoredValue initial)
{
    return Preference<Value>::make(std::move(key), std::move(coder), std::move(initial));
}

template<typename Value>
std::shared_ptr<sturdel::MutableDefaulting<Value>> Preferences::defaultingPreference(
    std::string key, std::shared_ptr<const PreferenceCoder<Value>> coder, Value defaultValue, StoredValue initial)
{
    return DefaultingPreference<Value>::make(Preference<Value>::make(std::move(key), std::move(coder), std::move(initial)),
        std::move(defaultValue));
}

}
