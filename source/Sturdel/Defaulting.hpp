#pragma once

#include "Sturdel/Immutable.hpp"
#include "Sturdel/Mutable.hpp"
#include "Sturdel/OptionalProtocol.hpp"
#include "Sturdel/Stored.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sturdel {

// A value with a fixed default (the Swift `default`, a C++ keyword).
template<typename Value>
class DefaultingProtocol {
public:
    virtual ~DefaultingProtocol() = default;
    virtual const Value& defaultValue() const = 0;
};

// A source whose value is an optional holding `Value`.
template<typename Source, typename Value>
concept OptionalSource = OptionalType<typename Source::Wrapped>
    && std::same_as<typename OptionalProtocol<typename Source::Wrapped>::Wrapped, Value>
    && std::derived_from<Source, Readable<typename Source::Wrapped>>;

namespace detail {

template<typename Value, typename Source>
std::function<std::optional<Value>()> optionalGetter(std::shared_ptr<Source> source)
{
    using Protocol = OptionalProtocol<typename Source::Wrapped>;
    return [source = std::move(source)] { return std::optional<Value>(Protocol::wrapped(source->get())); };
}

// Replaces the optional inside the source's value through the source's own write
// path (read, change, write), so the source notifies its own observers.
template<typename Value, typename Source>
std::function<void(const std::optional<Value>&)> optionalSetter(std::shared_ptr<Source> source)
{
    using Protocol = OptionalProtocol<typename Source::Wrapped>;
    return [source = std::move(source)](const std::optional<Value>& value) {
        auto current = source->get();
        Protocol::setWrapped(current, value);
        source->set(std::move(current));
    };
}

// Observers hear every optional the source reports, an empty one as the default.
template<typename Value, typename Source>
ObserverRegistration<Value> defaultingRegistration(std::shared_ptr<Source> source, Value defaultValue)
{
    using Optional = typename Source::Wrapped;
    using Protocol = OptionalProtocol<Optional>;
    return [source = std::move(source), defaultValue = std::move(defaultValue)](Observer<Value> observer) {
        return source->observe([observer = std::move(observer), defaultValue](const Optional& reported) {
            const auto& value = Protocol::wrapped(reported);
            observer(value ? *value : defaultValue);
        });
    };
}

}

// A read-only value over an optional source that shows `defaultValue()` while the
// source is empty. Delegates observation to the source and keeps it alive.
template<typename Value>
class ImmutableDefaulting : public Immutable<Value>, public DefaultingProtocol<Value> {
public:
    template<typename Source>
        requires OptionalSource<Source, Value>
    static std::shared_ptr<ImmutableDefaulting> make(std::shared_ptr<Source> source, Value defaultValue)
    {
        auto optionalGetter = detail::optionalGetter<Value>(source);
        auto registration = detail::defaultingRegistration<Value>(std::move(source), defaultValue);
        return std::shared_ptr<ImmutableDefaulting>(
            new ImmutableDefaulting(std::move(optionalGetter), std::move(registration), std::move(defaultValue)));
    }

    // Over an Immutable of the optional built from `getter` and `registration`.
    static std::shared_ptr<ImmutableDefaulting> make(std::function<std::optional<Value>()> getter,
        ObserverRegistration<std::optional<Value>> registration, Value defaultValue)
    {
        return make(Immutable<std::optional<Value>>::make(std::move(getter), std::move(registration)),
            std::move(defaultValue));
    }

    const Value& defaultValue() const override { return m_default; }
    // The source's optional, empty when nothing is set.
    std::optional<Value> unwrapped() const { return m_optionalGetter(); }

protected:
    ImmutableDefaulting(std::function<std::optional<Value>()> optionalGetter, ObserverRegistration<Value> registration,
        Value defaultValue)
        : Immutable<Value>(
            [optionalGetter, defaultValue] { return optionalGetter().value_or(defaultValue); }, std::move(registration))
        , m_optionalGetter(std::move(optionalGetter))
        , m_default(std::move(defaultValue))
    {
    }

private:
    std::function<std::optional<Value>()> m_optionalGetter;
    Value m_default;
};

// A writable value over an optional source: writes store a present optional,
// `clear()` the empty one, after which the value reads as `defaultValue()` and
// observers hear the default. Delegates observation to the source.
template<typename Value>
class MutableDefaulting : public Mutable<Value>, public DefaultingProtocol<Value> {
public:
    using OptionalGetter = std::function<std::optional<Value>()>;
    using OptionalSetter = std::function<void(const std::optional<Value>&)>;

    template<typename Source>
        requires OptionalSource<Source, Value> && std::derived_from<Source, Writable<typename Source::Wrapped>>
    static std::shared_ptr<MutableDefaulting> make(std::shared_ptr<Source> source, Value defaultValue)
    {
        auto optionalGetter = detail::optionalGetter<Value>(source);
        auto optionalSetter = detail::optionalSetter<Value>(source);
        auto registration = detail::defaultingRegistration<Value>(std::move(source), defaultValue);
        return std::shared_ptr<MutableDefaulting>(new MutableDefaulting(
            std::move(optionalGetter), std::move(optionalSetter), std::move(registration), std::move(defaultValue)));
    }

    // Over a Mutable of the optional built from `getter`, `setter` and `registration`.
    static std::shared_ptr<MutableDefaulting> make(OptionalGetter getter, OptionalSetter setter,
        ObserverRegistration<std::optional<Value>> registration, Value defaultValue)
    {
        return make(Mutable<std::optional<Value>>::make(std::move(getter), std::move(setter), std::move(registration)),
            std::move(defaultValue));
    }

    // Over a Stored optional of its own holding `value`.
    static std::shared_ptr<MutableDefaulting> make(std::optional<Value> value, Value defaultValue)
    {
        return make(Stored<std::optional<Value>>::make(std::move(value)), std::move(defaultValue));
    }

    const Value& defaultValue() const override { return m_default; }

    std::optional<Value> unwrapped() const { return m_optionalGetter(); }
    void setUnwrapped(const std::optional<Value>& value) { m_optionalSetter(value); }

    template<typename Change>
    void modifyUnwrapped(Change&& change)
    {
        std::optional<Value> value = unwrapped();
        std::forward<Change>(change)(value);
        setUnwrapped(value);
    }

    // Writes the empty optional, so the value reads as the default again.
    void clear() { m_optionalSetter(std::nullopt); }

protected:
    MutableDefaulting(OptionalGetter optionalGetter, OptionalSetter optionalSetter,
        ObserverRegistration<Value> registration, Value defaultValue)
        : Mutable<Value>([optionalGetter, defaultValue] { return optionalGetter().value_or(defaultValue); },
            [optionalSetter](const Value& value) { optionalSetter(value); }, std::move(registration))
        , m_optionalGetter(std::move(optionalGetter))
        , m_optionalSetter(std::move(optionalSetter))
        , m_default(std::move(defaultValue))
    {
    }

private:
    OptionalGetter m_optionalGetter;
    OptionalSetter m_optionalSetter;
    Value m_default;
};

// `source.defaulting(defaultValue)`: a MutableDefaulting over a writable optional
// source, an ImmutableDefaulting over a read-only one.
template<typename Source>
    requires OptionalType<typename Source::Wrapped>
auto defaulting(const std::shared_ptr<Source>& source, typename OptionalProtocol<typename Source::Wrapped>::Wrapped defaultValue)
{
    using Value = typename OptionalProtocol<typename Source::Wrapped>::Wrapped;
    if constexpr (std::derived_from<Source, Writable<typename Source::Wrapped>>)
        return MutableDefaulting<Value>::make(source, std::move(defaultValue));
    else
        return ImmutableDefaulting<Value>::make(source, std::move(defaultValue));
}

}
