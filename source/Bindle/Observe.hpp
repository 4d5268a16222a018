#pragma once

#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/ObservationMode.hpp"

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// The one family of operations through which the system subscribes to signals (`observe`)
// and starts producers (`start`): an optional observation mode chooses the thread, and the
// owner-bound forms tie the subscription to an owner that they do not keep alive. Each
// returns the subscription's disposable, or null when nothing was subscribed.
namespace bindle {

using platform::reactive::DisposablePtr;
using platform::reactive::Handlers;
using platform::reactive::NoError;
using platform::reactive::Signal;
using platform::reactive::SignalProducer;
using platform::reactive::Unit;

namespace detail {

template<typename T>
struct IsPair : std::false_type { };
template<typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type { };

// The value closure of an owner-bound subscription: the owner first, then the value; for
// unit values the owner alone; for pairs the owner and both members.
template<typename Owner, typename Value>
struct OwnerValueHandler {
    using Type = std::function<void(Owner&, const Value&)>;
};
template<typename Owner>
struct OwnerValueHandler<Owner, Unit> {
    using Type = std::function<void(Owner&)>;
};
template<typename Owner, typename A, typename B>
struct OwnerValueHandler<Owner, std::pair<A, B>> {
    using Type = std::function<void(Owner&, const A&, const B&)>;
};

template<typename Owner, typename Value>
void callOwnerValue(const typename OwnerValueHandler<Owner, Value>::Type& handler, Owner& owner, const Value& value)
{
    if constexpr (std::is_same_v<Value, Unit>)
        handler(owner);
    else if constexpr (IsPair<Value>::value)
        handler(owner, value.first, value.second);
    else
        handler(owner, value);
}

}

// The closures of an owner-bound subscription, each optional.
template<typename Owner, typename Value, typename Error>
struct OwnerHandlers {
    typename detail::OwnerValueHandler<Owner, Value>::Type value = {};
    std::function<void(Owner&, const Error&)> failed = {};
    std::function<void(Owner&)> completed = {};
    std::function<void(Owner&)> interrupted = {};
};

namespace detail {

// Wraps owner-bound closures into plain ones holding the owner weakly. An event that finds
// the owner gone is dropped, and `orphaned` (the subscription) is disposed.
template<typename Owner, typename Value, typename Error>
Handlers<Value, Error> unowned(const std::shared_ptr<Owner>& owner, OwnerHandlers<Owner, Value, Error> handlers, std::shared_ptr<platform::reactive::SerialDisposable> orphaned)
{
    std::weak_ptr<Owner> weakOwner = owner;
    auto withOwner = [weakOwner, orphaned](auto&& call) {
        if (auto strongOwner = weakOwner.lock())
            call(*strongOwner);
        else
            orphaned->dispose();
    };
    Handlers<Value, Error> plain;
    if (handlers.value)
        plain.value = [withOwner, value = std::move(handlers.value)](const Value& event) {
            withOwner([&](Owner& strongOwner) { callOwnerValue<Owner, Value>(value, strongOwner, event); });
        };
    if (handlers.failed)
        plain.failed = [withOwner, failed = std::move(handlers.failed)](const Error& error) {
            withOwner([&](Owner& strongOwner) { failed(strongOwner, error); });
        };
    if (handlers.completed)
        plain.completed = [withOwner, completed = std::move(handlers.completed)] {
            withOwner([&](Owner& strongOwner) { completed(strongOwner); });
        };
    if (handlers.interrupted)
        plain.interrupted = [withOwner, interrupted = std::move(handlers.interrupted)] {
            withOwner([&](Owner& strongOwner) { interrupted(strongOwner); });
        };
    return plain;
}

// Limits a stream to the owner's lifetime, decided on the sending side (before any hop).
template<typename Stream, typename Owner>
Stream limitedTo(const Stream& stream, const std::shared_ptr<Owner>& owner)
{
    if (auto lifetime = requiredLifetimeOf(owner))
        return stream.takeDuring(lifetime);
    return stream;
}

}

// ---- Signals ----

template<typename Value, typename Error>
DisposablePtr observe(const Signal<Value, Error>& signal, OptionalObservationMode mode, Handlers<Value, Error> handlers)
{
    return detail::observeIn(signal, mode).observe(std::move(handlers));
}

template<typename Value, typename Error, typename Function>
    requires std::is_invocable_v<Function&, const Value&>
DisposablePtr observe(const Signal<Value, Error>& signal, OptionalObservationMode mode, Function&& value)
{
    return observe(signal, mode, Handlers<Value, Error> { .value = std::forward<Function>(value) });
}

template<typename Owner, typename Value, typename Error>
DisposablePtr observe(const Signal<Value, Error>& signal, OptionalObservationMode mode, const std::shared_ptr<Owner>& owner,
    OwnerHandlers<Owner, Value, Error> handlers)
{
    if (!owner)
        return nullptr;
    auto subscription = platform::reactive::SerialDisposable::make();
    auto plain = detail::unowned(owner, std::move(handlers), subscription);
    auto disposable = observe(detail::limitedTo(signal, owner), mode, std::move(plain));
    if (!disposable)
        return nullptr;
    subscription->setInner(disposable);
    return subscription;
}

template<typename Owner, typename Value, typename Error, typename Function>
    requires std::is_constructible_v<typename detail::OwnerValueHandler<Owner, Value>::Type, Function>
DisposablePtr observe(const Signal<Value, Error>& signal, OptionalObservationMode mode, const std::shared_ptr<Owner>& owner, Function&& value)
{
    return observe(signal, mode, owner, OwnerHandlers<Owner, Value, Error> { .value = std::forward<Function>(value) });
}

// ---- Producers (the work begins on the calling thread; only delivery moves) ----

template<typename Value, typename Error>
DisposablePtr start(const SignalProducer<Value, Error>& producer, OptionalObservationMode mode, Handlers<Value, Error> handlers)
{
    return detail::observeIn(producer, mode).start(std::move(handlers));
}

template<typename Value, typename Error, typename Function>
    requires std::is_invocable_v<Function&, const Value&>
DisposablePtr start(const SignalProducer<Value, Error>& producer, OptionalObservationMode mode, Function&& value)
{
    return start(producer, mode, Handlers<Value, Error> { .value = std::forward<Function>(value) });
}

// With an absent owner the producer is not started and the result is null.
template<typename Owner, typename Value, typename Error>
DisposablePtr start(const SignalProducer<Value, Error>& producer, OptionalObservationMode mode, const std::shared_ptr<Owner>& owner,
    OwnerHandlers<Owner, Value, Error> handlers)
{
    if (!owner)
        return nullptr;
    auto subscription = platform::reactive::SerialDisposable::make();
    auto plain = detail::unowned(owner, std::move(handlers), subscription);
    subscription->setInner(start(detail::limitedTo(producer, owner), mode, std::move(plain)));
    return subscription;
}

template<typename Owner, typename Value, typename Error, typename Function>
    requires std::is_constructible_v<typename detail::OwnerValueHandler<Owner, Value>::Type, Function>
DisposablePtr start(const SignalProducer<Value, Error>& producer, OptionalObservationMode mode, const std::shared_ptr<Owner>& owner, Function&& value)
{
    return start(producer, mode, owner, OwnerHandlers<Owner, Value, Error> { .value = std::forward<Function>(value) });
}

}
