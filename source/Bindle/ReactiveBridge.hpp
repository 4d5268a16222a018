#pragma once

#include "Bindle/Observe.hpp"
#include "Bindle/PropertyProxy.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/Result.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Disposable.hpp"
#include "Sturdel/Mutable.hpp"

#include <memory>

// Joins the two vocabularies of change: Sturdel's observable values and disposables, and the
// reactive library's signals, properties and disposables.
namespace bindle {

namespace detail {

// A reactive-library disposable seen as a Sturdel one; reports disposed exactly when it is.
class ReactiveDisposableWrapper final : public ::sturdel::Disposable {
public:
    explicit ReactiveDisposableWrapper(platform::reactive::DisposablePtr primitive) : m_primitive(std::move(primitive)) { }
    bool isDisposed() const override { return m_primitive->isDisposed(); }
    void dispose() override { m_primitive->dispose(); }

private:
    platform::reactive::DisposablePtr m_primitive;
};

// A Sturdel disposable seen as a reactive-library one.
class SturdelDisposableWrapper final : public platform::reactive::Disposable {
public:
    explicit SturdelDisposableWrapper(std::shared_ptr<::sturdel::Disposable> primitive) : m_primitive(std::move(primitive)) { }
    bool isDisposed() const override { return m_primitive->isDisposed(); }
    void dispose() override { m_primitive->dispose(); }

private:
    std::shared_ptr<::sturdel::Disposable> m_primitive;
};

}

// `sturdel` and `reactive` of the disposables (named for the side they lead to; a function
// named after a namespace would hide that namespace). Null stays null.
inline std::shared_ptr<::sturdel::Disposable> toSturdel(platform::reactive::DisposablePtr disposable)
{
    if (!disposable)
        return nullptr;
    return std::make_shared<detail::ReactiveDisposableWrapper>(std::move(disposable));
}

inline platform::reactive::DisposablePtr toReactive(std::shared_ptr<::sturdel::Disposable> disposable)
{
    if (!disposable)
        return nullptr;
    return std::make_shared<detail::SturdelDisposableWrapper>(std::move(disposable));
}

// ---- Finishing a signal from a result ----

// A value is sent as a value, an error as the failure.
template<typename Value, typename Error>
void sendResult(const platform::reactive::Observer<Value, Error>& observer, const platform::reactive::Result<Value, Error>& result)
{
    if (const Value* value = result.value())
        observer.send(*value);
    else
        observer.sendFailed(*result.error());
}

// `sendResult`, then completion for a value.
template<typename Value, typename Error>
void completeWithResult(const platform::reactive::Observer<Value, Error>& observer, const platform::reactive::Result<Value, Error>& result)
{
    sendResult(observer, result);
    if (result.isSuccess())
        observer.sendCompleted();
}

template<typename Value, typename Error>
void completeWithValue(const platform::reactive::Observer<Value, Error>& observer, const Value& value)
{
    observer.send(value);
    observer.sendCompleted();
}

// ---- Sturdel `Mutable` values fed by reactive sources ----

namespace detail {

// Observes `signal` on the sending thread for each registered observer.
template<typename Value>
::sturdel::ObserverRegistration<Value> registrationOf(platform::reactive::Signal<Value, platform::reactive::NoError> signal)
{
    return [signal = std::move(signal)](::sturdel::Observer<Value> observer) -> std::shared_ptr<::sturdel::Disposable> {
        return toSturdel(observe(signal, std::nullopt, [observer = std::move(observer)](const Value& value) { observer(value); }));
    };
}

}

// A `Mutable` with the given getter and setter, whose observers follow `changes`. Setting
// calls only the setter: it notifies nobody by itself.
template<typename Value>
std::shared_ptr<::sturdel::Mutable<Value>> makeMutable(std::function<Value()> getter, std::function<void(const Value&)> setter,
    platform::reactive::Signal<Value, platform::reactive::NoError> changes)
{
    return ::sturdel::Mutable<Value>::make(std::move(getter), std::move(setter), detail::registrationOf(std::move(changes)));
}

// Reads `property`, writes through `setter`, follows the property's changes.
template<typename Value>
std::shared_ptr<::sturdel::Mutable<Value>> makeMutable(std::function<void(const Value&)> setter, std::shared_ptr<platform::reactive::ReadableProperty<Value>> property)
{
    auto changes = property->signal();
    return makeMutable<Value>([property] { return property->value(); }, std::move(setter), std::move(changes));
}

// Reads and writes `property` and follows its changes.
template<typename Value>
std::shared_ptr<::sturdel::Mutable<Value>> makeMutable(std::shared_ptr<platform::reactive::WritableProperty<Value>> property)
{
    auto changes = property->signal();
    return makeMutable<Value>([property] { return property->value(); }, [property](const Value& value) { property->setValue(value); }, std::move(changes));
}

// ---- `wrapped`: a writable reactive property over a Sturdel writable value ----

// A new proxy of the value's `wrapped` member: reading reads the value, writing sets it,
// and its change signal sends every later write of the value, whoever made it. The
// observation feeding it lasts until the value goes away (not until the proxy does), and the
// proxy's lifetime is the value's.
template<typename Writable, typename Value = typename Writable::Wrapped>
std::shared_ptr<MutablePropertyProxy<Writable, Value>> wrapped(const std::shared_ptr<Writable>& writable)
{
    auto pipe = platform::reactive::Signal<Value, platform::reactive::NoError>::pipe();
    // The token lives in the observer: when the value goes away it disposes its observations,
    // which releases the observer and so ends the lifetime.
    auto token = std::make_shared<platform::reactive::Lifetime::Token>();
    auto lifetime = token->lifetime();
    auto observation = writable->observe([input = pipe.input, token](const Value& value) { input.send(value); });
    if (!observation)
        token->end();
    PropertyAccessor<Writable, Value> accessor([](const Writable& base) { return base.get(); }, [](Writable& base, const Value& value) { base.set(value); }, std::string("wrapped"));
    return MutablePropertyProxy<Writable, Value>::make(writable, std::move(accessor), pipe.output, nullptr, lifetime);
}

}
