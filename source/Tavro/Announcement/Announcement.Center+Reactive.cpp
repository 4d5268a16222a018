#include "Tavro/Announcement/Announcement.Center+Reactive.hpp"

#include "Bindle/Notifications.hpp"
#include "Brevane/AnnouncementCenter.hpp"

#include <any>

namespace tavro {

platform::reactive::Signal<std::shared_ptr<brevane::Announcement>, platform::reactive::NoError> isReady(
    const std::shared_ptr<brevane::AnnouncementCenter>& center)
{
    using brevane::AnnouncementCenter;
    return bindle::notifications(center, std::string(AnnouncementCenter::announcementIsReadyNotification))
        .filterMap([](const bindle::Notification& notification) -> std::optional<std::shared_ptr<brevane::Announcement>> {
            auto const entry = notification.userInfo.find(std::string(AnnouncementCenter::announcementUserInfo));
            if (entry == notification.userInfo.end())
                return std::nullopt;
            auto const* announcement = std::any_cast<std::shared_ptr<brevane::Announcement>>(&entry->second);
            if (!announcement || !*announcement)
                return std::nullopt;
            return *announcement;
        });
}

}
