#pragma once

#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyAccessor.hpp"

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <QMetaProperty>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Key-value observation, stood in for by Qt properties: a property accessor's name is looked
// up as a Qt property of the base, and that property's NOTIFY signal reports its changes.
// Deliveries run on the thread that emits the NOTIFY signal.
namespace bindle {

namespace detail {

// The Qt property of `object` named `name` when it has a NOTIFY signal; otherwise writes the
// log line for `description` and returns nothing.
std::optional<QMetaProperty> observableProperty(const QObject& object, const std::optional<std::string>& name, const std::string& description);

// How many relays of key-value subscriptions exist in the process (each subscription has
// one until it is disposed or its object is destroyed).
std::size_t liveKeyValueRelayCount();

// Calls `changed` on every emission of the property's NOTIFY signal, until the result is
// disposed or the object is destroyed.
platform::reactive::DisposablePtr observeNotify(const QObject& object, const QMetaProperty& property, std::function<void()> changed);

template<typename T>
struct OptionalTraits {
    static constexpr bool isOptional = false;
};
template<typename T>
struct OptionalTraits<std::optional<T>> {
    static constexpr bool isOptional = true;
    using Wrapped = T;
};

// Takes a raw property value as `Value` when it is one (for an optional property, an absent
// raw value is the absent value); anything else is replaced by a fresh read.
template<typename Value, typename Reread>
Value takeRaw(const QVariant& raw, Reread&& reread)
{
    if constexpr (OptionalTraits<Value>::isOptional) {
        using Wrapped = typename OptionalTraits<Value>::Wrapped;
        if (!raw.isValid())
            return std::nullopt;
        if (raw.metaType() == QMetaType::fromType<Wrapped>())
            return raw.value<Wrapped>();
        if (raw.metaType() == QMetaType::fromType<Value>())
            return raw.value<Value>();
    } else {
        if (raw.isValid() && raw.metaType() == QMetaType::fromType<Value>())
            return raw.value<Value>();
    }
    return reread();
}

template<typename Base, typename Value>
platform::reactive::Signal<Value, platform::reactive::NoError> keyValueSignal(const std::shared_ptr<Base>& base, const PropertyAccessor<Base, Value>& keyPath, const QMetaProperty& property)
{
    using Signal = platform::reactive::Signal<Value, platform::reactive::NoError>;
    std::weak_ptr<Base> weakBase = base;
    const QObject& object = *base;
    auto signal = Signal::make([&](const platform::reactive::Observer<Value, platform::reactive::NoError>& input) {
        return observeNotify(object, property, [weakBase, get = keyPath.get, property, input] {
            auto strongBase = weakBase.lock();
            if (!strongBase)
                return;
            const QObject* sender = strongBase.get();
            input.send(takeRaw<Value>(property.read(sender), [&] { return get(*strongBase); }));
        });
    });
    if (auto lifetime = lifetimeOf(base))
        return signal.takeDuring(lifetime);
    return signal;
}

}

// The values of the property, one per change, without the current value. Completes when the
// base goes away. An accessor without an observable name logs one line and yields a signal
// that has already completed.
template<typename Base, typename Value>
platform::reactive::Signal<Value, platform::reactive::NoError> signalForKeyPath(const std::shared_ptr<Base>& base, const PropertyAccessor<Base, Value>& keyPath)
{
    using Signal = platform::reactive::Signal<Value, platform::reactive::NoError>;
    if (!base)
        return Signal::empty();
    auto property = detail::observableProperty(*base, keyPath.name, keyPath.description());
    if (!property)
        return Signal::empty();
    return detail::keyValueSignal(base, keyPath, *property);
}

// Sends the current value first, then one value per change.
template<typename Base, typename Value>
platform::reactive::SignalProducer<Value, platform::reactive::NoError> producerForKeyPath(const std::shared_ptr<Base>& base, const PropertyAccessor<Base, Value>& keyPath)
{
    using Producer = platform::reactive::SignalProducer<Value, platform::reactive::NoError>;
    if (!base)
        return Producer::empty();
    auto property = detail::observableProperty(*base, keyPath.name, keyPath.description());
    if (!property)
        return Producer::empty();
    std::weak_ptr<Base> weakBase = base;
    return Producer([weakBase, keyPath, property = *property](const platform::reactive::Observer<Value, platform::reactive::NoError>& observer, const platform::reactive::LifetimePtr& lifetime) {
        auto strongBase = weakBase.lock();
        if (!strongBase) {
            observer.sendCompleted();
            return;
        }
        *lifetime += detail::keyValueSignal(strongBase, keyPath, property).observe(observer);
        observer.send(keyPath.get(*strongBase));
    });
}

}
