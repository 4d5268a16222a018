#pragma once

#include "Platform/UI/UserNotification.hpp"

#include <memory>

namespace tavro {

// Acts on a click on the application's notification: the upload's public link,
// under "url", opens in the browser. Only web links open; a text naming a local
// path opens nothing, since the link comes from a remote service. Main thread.
class UserNotificationCenterDelegate final : public platform::ui::UserNotificationCenterDelegate,
                                             public std::enable_shared_from_this<UserNotificationCenterDelegate> {
public:
    static std::shared_ptr<UserNotificationCenterDelegate> defaultInstance();

    // Becomes the delegate of the default notification center. Once at launch.
    void registerDelegate();

    void didActivate(platform::ui::UserNotificationCenter& center, const std::shared_ptr<const platform::ui::UserNotification>& notification) override;

private:
    UserNotificationCenterDelegate() = default;
};

}
