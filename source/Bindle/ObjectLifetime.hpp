#pragma once

#include "Platform/Reactive/Lifetime.hpp"

#include "Sturdel/Readable.hpp"

#include <concepts>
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

namespace detail {
// The lifetime of a QObject: ends when the object is destroyed (one per object, shared).
LifetimePtr qobjectLifetime(const QObject* object);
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
        // An observable value disposes every live observation when it goes away, which
        // releases the observer and with it the token.
        auto token = std::make_shared<Lifetime::Token>();
        auto lifetime = token->lifetime();
        auto observation = std::const_pointer_cast<std::remove_const_t<T>>(object)->observe([token](const typename T::Wrapped&) { });
        if (!observation)
            return nullptr;
        // The observation ends with the value; if the lifetime is ended otherwise first, the
        // observation is given back.
        lifetime->observeEnded([weakObservation = std::weak_ptr<sturdel::Disposable>(observation)] {
            if (auto live = weakObservation.lock())
                live->dispose();
        });
        return lifetime;
    } else {
        return nullptr;
    }
}

}
