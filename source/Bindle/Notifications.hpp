#pragma once

#include "Bindle/ObjectLifetime.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <memory>
#include <string>
#include <vector>

namespace bindle {

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

namespace detail {

// The notifications named `name` that `sender` posts to the default center, on the posting
// thread; the center's observation ends when the signal ends.
platform::reactive::Signal<Notification, platform::reactive::NoError> notificationSignal(std::string name, std::weak_ptr<void> sender);

template<typename Stream, typename Base>
Stream limitedToLifetimeOf(const Stream& stream, const std::shared_ptr<Base>& base)
{
    if (auto lifetime = lifetimeOf(base))
        return stream.takeDuring(lifetime);
    return stream;
}

}

// The notifications of that name posted by `base` (notifications of other senders are not
// delivered), until `base` goes away. The signal completes then only when the base's type
// says when it ends (ProvidesLifetime); otherwise it just falls silent.
template<typename Base>
platform::reactive::Signal<Notification, platform::reactive::NoError> notifications(const std::shared_ptr<Base>& base, std::string name)
{
    // Without a sender the center would deliver every sender's notifications.
    if (!base)
        return platform::reactive::Signal<Notification, platform::reactive::NoError>::empty();
    std::shared_ptr<void> sender = std::const_pointer_cast<std::remove_const_t<Base>>(base);
    return detail::limitedToLifetimeOf(detail::notificationSignal(std::move(name), sender), base);
}

// One notification signal per name, in order, merged, until `base` goes away.
template<typename Base>
platform::reactive::Signal<Notification, platform::reactive::NoError> notifications(const std::shared_ptr<Base>& base, const std::vector<std::string>& names)
{
    if (!base)
        return platform::reactive::Signal<Notification, platform::reactive::NoError>::empty();
    std::vector<platform::reactive::Signal<Notification, platform::reactive::NoError>> perName;
    std::shared_ptr<void> sender = std::const_pointer_cast<std::remove_const_t<Base>>(base);
    for (const auto& name : names)
        perName.push_back(detail::notificationSignal(name, sender));
    return detail::limitedToLifetimeOf(platform::reactive::Signal<Notification, platform::reactive::NoError>::merge(std::move(perName)), base);
}

}
