#pragma once

#include "Avwrap/Transcode/Session/Session.hpp"
#include "Bindle/Notifications.hpp"
#include "Bindle/PropertyProxy.hpp"

#include <memory>
#include <optional>
#include <type_traits>

namespace media {

// `reactive.state` of a transcoding session (or of a subclass): the current state,
// then the state read at each of the session's change notifications, delivered on the
// posting thread. The change signal ends when the session is released; a notification
// whose object is missing or of another type gives nothing.
template<typename SessionType>
    requires std::is_base_of_v<quillex::Session, SessionType>
std::shared_ptr<bindle::PropertyProxy<SessionType, quillex::Session::State>> reactiveState(const std::shared_ptr<SessionType>& session)
{
    using State = quillex::Session::State;
    auto changes = bindle::notifications(session, quillex::Session::stateDidChangeNotification)
                       .filterMap([](const platform::foundation::Notification& notification) -> std::optional<State> {
                           if (!notification.object)
                               return std::nullopt;
                           // Only this session's notifications come through (the sender filter), so
                           // the object is a session; it still has to be of the property's type.
                           auto posted = std::static_pointer_cast<quillex::Session>(notification.object);
                           auto typed = std::dynamic_pointer_cast<SessionType>(posted);
                           if (!typed)
                               return std::nullopt;
                           return typed->state();
                       });
    return bindle::property<SessionType, State>(session,
        bindle::PropertyAccessor<SessionType, State>([](const SessionType& base) { return base.state(); }, std::string("state")), changes);
}

}
