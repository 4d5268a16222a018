#include "Bindle/Notifications.hpp"

namespace bindle::detail {

platform::reactive::Signal<Notification, platform::reactive::NoError> notificationSignal(std::string name, std::weak_ptr<void> sender)
{
    using Signal = platform::reactive::Signal<Notification, platform::reactive::NoError>;
    return Signal::make([&](const platform::reactive::Observer<Notification, platform::reactive::NoError>& input) {
        auto& center = NotificationCenter::defaultCenter();
        auto token = center.addObserver(std::move(name), std::move(sender), nullptr, [input](const Notification& notification) {
            input.send(notification);
        });
        return platform::reactive::ActionDisposable::make([token] { NotificationCenter::defaultCenter().removeObserver(token); });
    });
}

}
