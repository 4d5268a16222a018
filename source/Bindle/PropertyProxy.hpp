#pragma once

#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyAccessor.hpp"

#include "Platform/Reactive/BindingTarget.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <memory>

namespace bindle {

using platform::reactive::BindingTarget;
using platform::reactive::BindingTargetProvider;
using platform::reactive::NoError;
using platform::reactive::ReadableProperty;
using platform::reactive::SchedulerPtr;
using platform::reactive::Signal;
using platform::reactive::SignalProducer;
using platform::reactive::WritableProperty;

// A read-only property over one piece of a base object's state: the value is read from the
// base through the accessor at each call (nothing cached) and the changes come from a signal
// the base supplies. Keeps the base alive. No lock of its own: the base's accessor must be
// safe on the threads that read.
template<typename Base, typename Value>
class PropertyProxy final : public ReadableProperty<Value>, public std::enable_shared_from_this<PropertyProxy<Base, Value>> {
public:
    static std::shared_ptr<PropertyProxy> make(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, Signal<Value, NoError> signal)
    {
        return std::shared_ptr<PropertyProxy>(new PropertyProxy(std::move(base), std::move(keyPath), std::move(signal)));
    }

    const std::shared_ptr<Base>& base() const { return m_base; }
    const PropertyAccessor<Base, Value>& keyPath() const { return m_keyPath; }

    Value value() const override { return m_keyPath.get(*m_base); }
    Signal<Value, NoError> signal() const override { return m_signal; }

    // Subscribes to the change signal first and reads the value second, so a change racing
    // the start is delivered at least once and never missed.
    SignalProducer<Value, NoError> producer() const override
    {
        return SignalProducer<Value, NoError>([self = this->shared_from_this()](const platform::reactive::Observer<Value, NoError>& observer, const platform::reactive::LifetimePtr& lifetime) {
            *lifetime += self->m_signal.observe(observer);
            observer.send(self->value());
        });
    }

private:
    PropertyProxy(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, Signal<Value, NoError> signal)
        : m_base(std::move(base))
        , m_keyPath(std::move(keyPath))
        , m_signal(std::move(signal))
    {
    }

    std::shared_ptr<Base> m_base;
    PropertyAccessor<Base, Value> m_keyPath;
    Signal<Value, NoError> m_signal;
};

// The writable twin: `setValue` writes into the base through the accessor at once on the
// calling thread (the proxy sends nothing itself; the base's signal reports the change);
// values bound into it are written on its scheduler (immediately when none), holding the base
// weakly, for as long as the base lives.
template<typename Base, typename Value>
class MutablePropertyProxy final : public WritableProperty<Value>,
                                   public BindingTargetProvider<Value>,
                                   public std::enable_shared_from_this<MutablePropertyProxy<Base, Value>> {
public:
    // Bound values reach the base for as long as the base lives, so its type must say when
    // that ends (a compile error otherwise).
    static std::shared_ptr<MutablePropertyProxy> make(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath,
        Signal<Value, NoError> signal, SchedulerPtr scheduler = nullptr)
    {
        auto lifetime = requiredLifetimeOf(base);
        return make(std::move(base), std::move(keyPath), std::move(signal), std::move(scheduler), std::move(lifetime));
    }

    // With the lifetime the bindings last for, given by the caller (null: as long as the proxy).
    static std::shared_ptr<MutablePropertyProxy> make(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath,
        Signal<Value, NoError> signal, SchedulerPtr scheduler, platform::reactive::LifetimePtr lifetime)
    {
        return std::shared_ptr<MutablePropertyProxy>(new MutablePropertyProxy(std::move(base), std::move(keyPath), std::move(signal), std::move(scheduler), std::move(lifetime)));
    }

    const std::shared_ptr<Base>& base() const { return m_base; }
    const PropertyAccessor<Base, Value>& keyPath() const { return m_keyPath; }
    const SchedulerPtr& scheduler() const { return m_scheduler; }

    Value value() const override { return m_keyPath.get(*m_base); }
    void setValue(const Value& value) override { m_keyPath.set(*m_base, value); }
    Signal<Value, NoError> signal() const override { return m_signal; }

    SignalProducer<Value, NoError> producer() const override
    {
        return SignalProducer<Value, NoError>([self = this->shared_from_this()](const platform::reactive::Observer<Value, NoError>& observer, const platform::reactive::LifetimePtr& lifetime) {
            *lifetime += self->m_signal.observe(observer);
            observer.send(self->value());
        });
    }

    // The base's lifetime, or the given one. A base that cannot be observed at run time (a
    // value without observers of its own) gets a lifetime that lasts as long as this proxy
    // (writes to a gone base are dropped either way).
    platform::reactive::LifetimePtr lifetime() const override { return m_lifetime; }

    BindingTarget<Value> bindingTarget() override
    {
        std::weak_ptr<Base> weakBase = m_base;
        return BindingTarget<Value>(m_lifetime, [weakBase, set = m_keyPath.set](const Value& value) {
            if (auto base = weakBase.lock())
                set(*base, value);
        }, m_scheduler);
    }

private:
    MutablePropertyProxy(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, Signal<Value, NoError> signal,
        SchedulerPtr scheduler, platform::reactive::LifetimePtr lifetime)
        : m_base(std::move(base))
        , m_keyPath(std::move(keyPath))
        , m_signal(std::move(signal))
        , m_scheduler(std::move(scheduler))
        , m_lifetime(lifetime ? std::move(lifetime) : m_ownLifetime.lifetime())
    {
    }

    std::shared_ptr<Base> m_base;
    PropertyAccessor<Base, Value> m_keyPath;
    Signal<Value, NoError> m_signal;
    SchedulerPtr m_scheduler;
    platform::reactive::Lifetime::Token m_ownLifetime;
    platform::reactive::LifetimePtr m_lifetime;
};

// ---- Factories (the reactive extension's `property(_:_:)` and `property(_:_:on:)`) ----

template<typename Base, typename Value>
std::shared_ptr<PropertyProxy<Base, Value>> property(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, Signal<Value, NoError> signal)
{
    return PropertyProxy<Base, Value>::make(std::move(base), std::move(keyPath), std::move(signal));
}

template<typename Base, typename Value>
std::shared_ptr<PropertyProxy<Base, Value>> property(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, const typename Signal<Value, NoError>::Pipe& pipe)
{
    return property(std::move(base), std::move(keyPath), pipe.output);
}

template<typename Base, typename Value>
std::shared_ptr<PropertyProxy<Base, Value>> property(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, const ReadableProperty<Value>& changes)
{
    return property(std::move(base), std::move(keyPath), changes.signal());
}

template<typename Base, typename Value>
std::shared_ptr<MutablePropertyProxy<Base, Value>> property(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, Signal<Value, NoError> signal, SchedulerPtr scheduler)
{
    return MutablePropertyProxy<Base, Value>::make(std::move(base), std::move(keyPath), std::move(signal), std::move(scheduler));
}

template<typename Base, typename Value>
std::shared_ptr<MutablePropertyProxy<Base, Value>> property(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, const typename Signal<Value, NoError>::Pipe& pipe, SchedulerPtr scheduler)
{
    return property(std::move(base), std::move(keyPath), pipe.output, std::move(scheduler));
}

template<typename Base, typename Value>
std::shared_ptr<MutablePropertyProxy<Base, Value>> property(std::shared_ptr<Base> base, PropertyAccessor<Base, Value> keyPath, const ReadableProperty<Value>& changes, SchedulerPtr scheduler)
{
    return property(std::move(base), std::move(keyPath), changes.signal(), std::move(scheduler));
}

}
