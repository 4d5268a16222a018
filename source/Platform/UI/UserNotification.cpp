#include "Platform/UI/UserNotification.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace platform::ui {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
constexpr const char* defaultAction = "default";

QDBusConnection connection(const QString& name)
{
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

}

UserNotificationCenter& UserNotificationCenter::defaultCenter()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // Owned by the application so that it goes with it, never after it.
    static UserNotificationCenter* center = [] {
        auto made = new UserNotificationCenter();
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *center;
}

UserNotificationCenter::UserNotificationCenter()
{
    connectSignals();
}

void UserNotificationCenter::connectSignals()
{
    auto bus = connection(m_connectionName);
    if (!bus.isConnected())
        return;
    m_isConnected = bus.connect(service, path, interface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)))
        && bus.connect(service, path, interface, "NotificationClosed", this, SLOT(notificationClosed(uint, uint)));
}

void UserNotificationCenter::disconnectSignals()
{
    auto bus = connection(m_connectionName);
    if (bus.isConnected()) {
        bus.disconnect(service, path, interface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
        bus.disconnect(service, path, interface, "NotificationClosed", this, SLOT(notificationClosed(uint, uint)));
    }
    m_isConnected = false;
}

void UserNotificationCenter::setBusAddress(const QString& address)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    disconnectSignals();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
    m_delivered.clear();
    if (!address.isEmpty()) {
        static int counter = 0;
        m_connectionName = QStringLiteral("tavro-notifications-%1").arg(++counter);
        QDBusConnection::connectToBus(address, m_connectionName);
    }
    connectSignals();
}

void UserNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_delegate = std::move(delegate);
}

QString UserNotificationCenter::escapedBody(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (auto character : text) {
        if (character == u'&')
            escaped += QStringLiteral("&amp;");
        else if (character == u'<')
            escaped += QStringLiteral("&lt;");
        else if (character == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += character;
    }
    return escaped;
}

void UserNotificationCenter::deliver(const std::shared_ptr<const UserNotification>& notification)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!notification)
        return;
    auto bus = connection(m_connectionName);
    if (!bus.isConnected()) {
        qWarning().noquote() << "No session bus for desktop notifications; notification \"" + notification->title + "\" not shown.";
        return;
    }
    QVariantMap hints;
    if (notification->soundName)
        hints.insert(QStringLiteral("sound-name"), *notification->soundName);
    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    message << QCoreApplication::applicationName() << 0u << QString() << notification->title << escapedBody(notification->informativeText)
            << QStringList { defaultAction, QString() } << hints << -1;
    // Asynchronous: the main thread never waits on a server that hangs.
    auto watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    // The server's ids count on their own connection: a reply that comes after the
    // center moved to another bus names no notification there.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification, sentOn = m_connectionName](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (sentOn != m_connectionName)
            return;
        QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            qWarning().noquote() << "No desktop notification server answered (" + reply.error().message() + "); notification \"" + notification->title + "\" not shown.";
            return;
        }
        m_delivered[reply.value()] = notification;
    });
}

void UserNotificationCenter::actionInvoked(uint id, const QString& actionKey)
{
    auto found = m_delivered.find(id);
    if (found == m_delivered.end() || actionKey != QLatin1String(defaultAction))
        return;
    auto notification = found->second;
    if (auto delegate = m_delegate.lock())
        delegate->didActivate(*this, notification);
}

void UserNotificationCenter::notificationClosed(uint id, uint)
{
    m_delivered.erase(id);
}

}
