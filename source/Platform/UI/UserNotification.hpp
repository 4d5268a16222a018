#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace platform::ui {

// One desktop notification: a title, a text, an optional sound and texts the
// application keeps with it to act on a click.
struct UserNotification {
    // The freedesktop sound theme's name of the usual message sound.
    static constexpr const char* defaultSoundName = "message-new-instant";

    QString title;
    QString informativeText;
    std::optional<QString> soundName;
    std::map<QString, QString> userInfo;
};

class UserNotificationCenter;

// Hears the user activate (click) a delivered notification.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void didActivate(UserNotificationCenter& center, const std::shared_ptr<const UserNotification>& notification) = 0;
};

// Notifications delivered through the desktop's notification server
// (org.freedesktop.Notifications on the session bus). The server takes the body
// as markup, so the text goes escaped. Without a session bus or a server a
// delivery logs one warning line and shows nothing. Main thread only.
class UserNotificationCenter : public QObject {
    Q_OBJECT

public:
    static UserNotificationCenter& defaultCenter();

    void deliver(const std::shared_ptr<const UserNotification>& notification);
    // Held weakly.
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate);
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return m_delegate.lock(); }
    // The notifications the server still shows, by the server's id.
    const std::map<unsigned, std::shared_ptr<const UserNotification>>& deliveredNotifications() const { return m_delivered; }

    // Talks to the bus at `address` (tests' private bus) instead of the session bus;
    // an empty address restores the session bus.
    void setBusAddress(const QString& address);

    // The body text as the server should show it: &, < and > escaped.
    static QString escapedBody(const QString& text);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    UserNotificationCenter();
    void connectSignals();
    void disconnectSignals();

    QString m_connectionName;
    bool m_isConnected = false;
    std::weak_ptr<UserNotificationCenterDelegate> m_delegate;
    std::map<unsigned, std::shared_ptr<const UserNotification>> m_delivered;
};

}
