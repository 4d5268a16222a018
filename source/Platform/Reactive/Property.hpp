#pragma once

#include "Platform/Reactive/BindingTarget.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::reactive {

// A value that can be read at any time and whose changes can be followed: `signal` sends
// each new value (not the current one); `producer` sends the current value, then each change.
template<typename Value>
class ReadableProperty {
public:
    virtual ~ReadableProperty() = default;
    virtual Value value() const = 0;
    virtual Signal<Value, NoError> signal() const = 0;
    virtual SignalProducer<Value, NoError> producer() const = 0;

    // One unit value per change, nothing at subscription.
    Signal<Unit, NoError> changed() const { return signal().toVoid(); }
};

// A readable property that can also be written, and whose owner's lifetime is known.
template<typename Value>
class WritableProperty : public ReadableProperty<Value> {
public:
    virtual void setValue(const Value& value) = 0;
    virtual LifetimePtr lifetime() const = 0;

    // Reads the value, lets `change` alter it and writes it back.
    virtual void modify(const std::function<void(Value&)>& change)
    {
        Value value = this->value();
        change(value);
        setValue(value);
    }
};

template<typename Value>
using ReadablePropertyPtr = std::shared_ptr<ReadableProperty<Value>>;

// Binds a property: its current value first, then each change.
template<typename Value>
DisposablePtr bind(const BindingTarget<Value>& target, const ReadableProperty<Value>& source)
{
    return bind(target, source.producer());
}

// A property that holds its value. Setting stores the value and sends it to the change
// signal's observers on the setting thread; a set and its delivery are one step with respect
// to other sets (they wait), while reads never wait for observers. An observer may set the
// property again: that value is sent after the current delivery. The change signal completes
// when the property is destroyed. Thread-safe.
template<typename Value>
class MutableProperty final : public WritableProperty<Value>,
                              public BindingTargetProvider<Value>,
                              public std::enable_shared_from_this<MutableProperty<Value>> {
public:
    static std::shared_ptr<MutableProperty> make(Value initial) { return std::make_shared<MutableProperty>(std::move(initial)); }

    explicit MutableProperty(Value initial)
        : m_value(std::move(initial))
        , m_pipe(Signal<Value, NoError>::pipe())
    {
    }
    ~MutableProperty() override { m_pipe.input.sendCompleted(); }

    MutableProperty(const MutableProperty&) = delete;
    MutableProperty& operator=(const MutableProperty&) = delete;

    Value value() const override
    {
        std::lock_guard guard(m_valueMutex);
        return m_value;
    }

    void setValue(const Value& value) override
    {
        std::lock_guard update(m_updateMutex);
        {
            std::lock_guard guard(m_valueMutex);
            m_value = value;
        }
        m_pipe.input.send(value);
    }

    void modify(const std::function<void(Value&)>& change) override
    {
        std::lock_guard update(m_updateMutex);
        Value value;
        {
            std::lock_guard guard(m_valueMutex);
            change(m_value);
            value = m_value;
        }
        m_pipe.input.send(value);
    }

    // Swaps in `value` and returns the previous one, as one step.
    Value swap(const Value& value)
    {
        std::lock_guard update(m_updateMutex);
        Value previous;
        {
            std::lock_guard guard(m_valueMutex);
            previous = std::exchange(m_value, value);
        }
        m_pipe.input.send(value);
        return previous;
    }

    Signal<Value, NoError> signal() const override { return m_pipe.output; }

    SignalProducer<Value, NoError> producer() const override
    {
        // The current value and the attachment to the change signal are taken as one step
        // with respect to sets, so a start neither misses nor repeats a change.
        return SignalProducer<Value, NoError>([weakSelf = this->weak_from_this(), core = m_pipe.output.core()](const Observer<Value, NoError>& observer, const LifetimePtr& lifetime) {
            auto self = weakSelf.lock();
            if (!self) {
                observer.sendCompleted();
                return;
            }
            std::unique_lock update(self->m_updateMutex);
            observer.send(self->value());
            *lifetime += core->attach(observer.receiver());
        });
    }

    LifetimePtr lifetime() const override { return m_token.lifetime(); }

    BindingTarget<Value> bindingTarget() override
    {
        return BindingTarget<Value>(lifetime(), [weakSelf = this->weak_from_this()](const Value& value) {
            if (auto self = weakSelf.lock())
                self->setValue(value);
        });
    }

private:
    mutable std::mutex m_valueMutex;
    mutable std::recursive_mutex m_updateMutex;
    Value m_value;
    typename Signal<Value, NoError>::Pipe m_pipe;
    Lifetime::Token m_token;
};

template<typename Value>
using MutablePropertyPtr = std::shared_ptr<MutableProperty<Value>>;

// A read-only property: a view of another property, a constant, or a value that follows a
// signal from an initial value.
template<typename Value>
class Property final : public ReadableProperty<Value> {
public:
    // A read-only view of `source` (it keeps the source alive).
    static std::shared_ptr<Property> make(std::shared_ptr<ReadableProperty<Value>> source)
    {
        return std::shared_ptr<Property>(new Property(std::move(source), nullptr));
    }
    // Starts at `initial` and takes every value of `changes`.
    static std::shared_ptr<Property> make(Value initial, const Signal<Value, NoError>& changes)
    {
        auto storage = MutableProperty<Value>::make(std::move(initial));
        auto binding = platform::reactive::bind(storage->bindingTarget(), changes);
        return std::shared_ptr<Property>(new Property(storage, std::move(binding)));
    }
    static std::shared_ptr<Property> constant(Value value)
    {
        return make(MutableProperty<Value>::make(std::move(value)));
    }

    ~Property() override
    {
        if (m_binding)
            m_binding->dispose();
    }

    Value value() const override { return m_source->value(); }
    Signal<Value, NoError> signal() const override { return m_source->signal(); }
    SignalProducer<Value, NoError> producer() const override { return m_source->producer(); }

private:
    Property(std::shared_ptr<ReadableProperty<Value>> source, DisposablePtr binding)
        : m_source(std::move(source))
        , m_binding(std::move(binding))
    {
    }

    std::shared_ptr<ReadableProperty<Value>> m_source;
    DisposablePtr m_binding;
};

template<typename Value>
using PropertyPtr = std::shared_ptr<Property<Value>>;

}
