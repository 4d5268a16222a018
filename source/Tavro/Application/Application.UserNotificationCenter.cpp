#include "Tavro/Application/Application.UserNotificationCenter.hpp"

#include "Platform/UI/Workspace.hpp"

#include <QUrl>

namespace tavro {

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenterDelegate::defaultInstance()
{
    static const auto delegate = std::shared_ptr<UserNotificationCenterDelegate>(new UserNotificationCenterDelegate());
    return delegate;
}

void UserNotificationCenterDelegate::registerDelegate()
{
    platform::ui::UserNotificationCenter::defaultCenter().setDelegate(weak_from_this());
}

void UserNotificationCenterDelegate::didActivate(platform::ui::UserNotificationCenter&, const std::shared_ptr<const platform::ui::UserNotification>& notification)
{
    if (!notification)
        return;
    auto found = notification->userInfo.find(QStringLiteral("url"));
    if (found == notification->userInfo.end())
        return;
    auto url = QUrl(found->second, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    auto scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    platform::ui::Workspace::shared().open(url);
}

}
