#pragma once

#include "Bindle/Controls.hpp"
#include "Bindle/ObjectLifetime.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/SignalProducer.hpp"
#include "Internal/Preference.Clearable.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Sturdel/ActionDisposable.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Mutable.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"

#include <QPointer>
#include <QWidget>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

namespace tavro {

// A control that edits one value and can be bound both ways to a view model's value.
// Writing `value` from code only refreshes what the control shows; an edit leaves the
// control only through its action (after `value` holds it). Mixed only into QWidget
// subclasses (checked where a binding is made). Main thread only.
template<class Value>
class SettingControlProtocol {
public:
    using ValueType = Value;

    virtual ~SettingControlProtocol() = default;

    // The caption beside the control, if any.
    virtual SettingLabel* label() const = 0;
    virtual std::optional<Value> value() const = 0;
    virtual void setValue(std::optional<Value> value) = 0;

    // The label tells the default and resets to it; an edit without value stores the
    // default read now.
    virtual std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::MutableDefaulting<Value>> bound);
    // The label resets to none; an edit without value writes none.
    virtual std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::Mutable<std::optional<Value>>> bound);
    // The label is left alone; an edit without value writes nothing.
    virtual std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::Mutable<Value>> bound);
};

template<class Control>
concept SettingControl = std::derived_from<Control, QWidget> && std::derived_from<Control, SettingControlProtocol<typename Control::ValueType>>;

// The control's value as a writable property: reads and writes go to `value` on the
// calling thread; the change signal is each action the control sends, carrying its
// value then. Holds the control weakly: a destroyed control reads none and is skipped.
template<SettingControl Control>
class SettingValueProperty final : public platform::reactive::WritableProperty<std::optional<typename Control::ValueType>>,
                                   public std::enable_shared_from_this<SettingValueProperty<Control>> {
public:
    using Value = std::optional<typename Control::ValueType>;

    explicit SettingValueProperty(Control& control)
        : m_control(&control)
        , m_signal(bindle::didSendAction(control).map([guarded = QPointer<Control>(&control)](const platform::reactive::Unit&) {
            return guarded ? guarded->value() : Value();
        }))
        , m_lifetime(bindle::detail::qobjectLifetime(&control))
    {
    }

    Value value() const override { return m_control ? m_control->value() : Value(); }
    void setValue(const Value& value) override
    {
        if (m_control)
            m_control->setValue(value);
    }
    platform::reactive::LifetimePtr lifetime() const override { return m_lifetime; }
    platform::reactive::Signal<Value, platform::reactive::NoError> signal() const override { return m_signal; }
    platform::reactive::SignalProducer<Value, platform::reactive::NoError> producer() const override
    {
        return platform::reactive::SignalProducer<Value, platform::reactive::NoError>(
            [self = this->shared_from_this()](const platform::reactive::Observer<Value, platform::reactive::NoError>& observer,
                const platform::reactive::LifetimePtr& lifetime) {
                *lifetime += self->m_signal.observe(observer);
                observer.send(self->value());
            });
    }

private:
    QPointer<Control> m_control;
    platform::reactive::Signal<Value, platform::reactive::NoError> m_signal;
    platform::reactive::LifetimePtr m_lifetime;
};

template<SettingControl Control>
std::shared_ptr<SettingValueProperty<Control>> reactiveValue(Control& control)
{
    return std::make_shared<SettingValueProperty<Control>>(control);
}

namespace detail {

// The two bindings of a control and a value, into the control first: the control shows
// the current value at once and every change after it; each action the control sends
// hands its value to `write`. Both end with the returned disposable; a destroyed
// control is skipped.
template<class Value, class Observed>
std::shared_ptr<sturdel::Disposable> bindSetting(SettingControlProtocol<Value>& control, const std::shared_ptr<sturdel::Mutable<Observed>>& bound,
    std::function<std::optional<Value>(const Observed&)> into, std::function<void(const std::optional<Value>&)> write)
{
    auto* widget = dynamic_cast<QWidget*>(&control);
    QPointer<QWidget> guarded = widget;
    auto* typed = &control;
    auto composite = sturdel::CompositeDisposable::make();
    typed->setValue(into(bound->get()));
    composite->add(bound->observe([guarded, typed, into](const Observed& value) {
        if (guarded)
            typed->setValue(into(value));
    }));
    if (widget) {
        auto sends = bindle::didSendAction(*widget).observeValues([guarded, typed, write](const platform::reactive::Unit&) {
            if (guarded)
                write(typed->value());
        });
        composite->add(sturdel::ActionDisposable::make([sends] { sends->dispose(); }));
    }
    return composite;
}

}

template<class Value>
std::shared_ptr<sturdel::Disposable> SettingControlProtocol<Value>::bind(std::shared_ptr<sturdel::MutableDefaulting<Value>> bound)
{
    if (auto* caption = label())
        caption->bind(bound);
    auto defaultValue = bound->defaultValue();
    std::weak_ptr<sturdel::MutableDefaulting<Value>> weak = bound;
    return detail::bindSetting<Value, Value>(*this, bound, [](const Value& value) { return std::optional<Value>(value); },
        [weak, defaultValue](const std::optional<Value>& value) {
            if (auto target = weak.lock())
                target->setUnwrapped(value ? *value : defaultValue);
        });
}

template<class Value>
std::shared_ptr<sturdel::Disposable> SettingControlProtocol<Value>::bind(std::shared_ptr<sturdel::Mutable<std::optional<Value>>> bound)
{
    if (auto* caption = label()) {
        caption->bind(internal::Clearable::make([bound] { bound->set(std::nullopt); }));
    }
    std::weak_ptr<sturdel::Mutable<std::optional<Value>>> weak = bound;
    return detail::bindSetting<Value, std::optional<Value>>(*this, bound, [](const std::optional<Value>& value) { return value; },
        [weak](const std::optional<Value>& value) {
            if (auto target = weak.lock())
                target->set(value);
        });
}

template<class Value>
std::shared_ptr<sturdel::Disposable> SettingControlProtocol<Value>::bind(std::shared_ptr<sturdel::Mutable<Value>> bound)
{
    std::weak_ptr<sturdel::Mutable<Value>> weak = bound;
    return detail::bindSetting<Value, Value>(*this, bound, [](const Value& value) { return std::optional<Value>(value); },
        [weak](const std::optional<Value>& value) {
            if (auto target = weak.lock(); target && value)
                target->set(*value);
        });
}

}
