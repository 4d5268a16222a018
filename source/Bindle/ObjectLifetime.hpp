#pragma once

#include "Platform/Reactive/Lifetime.hpp"

#include "Sturdel/Readable.hpp"

#include <concepts>
#include <functional>
#include <memory>

class QObject;

namespace bindle {

using platform::reactive::Lifetime;
using platform::reactive::LifetimePtr;

// Objects that say how long they live: a `lifetime()` member (usually backed by a
// `Lifetime::Token` member, so it ends in the object's destructor).
template<typename T>
concept HasLifetime = requires(const T& object) {
    { object.lifetime() } -> std::convertible_to<LifetimePtr>;
};

template<typename T>
concept IsQObject = requires(T* object) { static_cast<const QObject*>(object); };

template<typename T>
concept IsSturdelReadable = requires { typename T::Wrapped; } && std::derived_from<T, sturdel::Readable<typename T::Wrapped>>;

// A mix-in for classes that want a lifetime of their own.
class LifetimeOwner {
public:
    const LifetimePtr& lifetime() const { return m_lifetimeToken.lifetime(); }

private:
    Lifetime::Token m_lifetimeToken;
};

// A type whose objects can say when they end: one of the three above.
template<typename T>
concept ProvidesLifetime = HasLifetime<T> || IsQObject<T> || IsSturdelReadable<T>;

namespace detail {
// The lifetime of a QObject: ends when the object is destroyed (one per object, shared).
LifetimePtr qobjectLifetime(const QObject* object);

// The lifetime of an observable value, ending when the value goes away: one per value,
// shared by every caller, so asking again adds no observation to the value. `observe`
// subscribes the one observation that learns of the value's end (null when the value
// cannot be observed, and then so is the result).
LifetimePtr sharedValueLifetime(const void* value, const std::function<std::shared_ptr<sturdel::Disposable>(std::function<void()>)>& observe);
}

// The lifetime of `object`, or null when its type offers no way to learn of its end.
//  - types with `lifetime()`;
//  - QObjects: ends when the object is destroyed;
//  - Sturdel observable values: ends when the value disposes its observations at its end.
template<typename T>
LifetimePtr lifetimeOf(const std::shared_ptr<T>& object)
{
    if (!object)
        return Lifetime::ended();
    if constexpr (HasLifetime<T>) {
        return object->lifetime();
    } else if constexpr (IsQObject<T>) {
        return detail::qobjectLifetime(object.get());
    } else if constexpr (IsSturdelReadable<T>) {
        auto value = std::const_pointer_cast<std::remove_const_t<T>>(object);
        return detail::sharedValueLifetime(object.get(), [&value](std::function<void()> keep) {
            // The observer holds what ends the lifetime; the value releases it at its end.
            return value->observe([keep = std::move(keep)](const typename T::Wrapped&) { });
        });
    } else {
        return nullptr;
    }
}

// The lifetime of a base that must have one: bindings, owner-bound subscriptions and the
// streams limited to a base end with it, which they cannot do for a type that never says
// when it ends.
template<typename T>
LifetimePtr requiredLifetimeOf(const std::shared_ptr<T>& object)
{
    static_assert(ProvidesLifetime<std::remove_const_t<T>>,
        "bindle: this base type has no lifetime; give it a lifetime() member (derive from bindle::LifetimeOwner), "
        "or use a QObject or a Sturdel observable value");
    return lifetimeOf(object);
}

}
