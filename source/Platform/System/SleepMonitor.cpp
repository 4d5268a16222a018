#include "Platform/System/SleepMonitor.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/System/Workspace.hpp"

namespace platform::system {

SleepMonitor::SleepMonitor(QDBusConnection connection, std::shared_ptr<platform::foundation::NotificationCenter> center)
    : m_connection(std::move(connection))
    , m_center(center ? std::move(center) : workspaceNotificationCenter())
{
    if (!m_connection.isConnected()) {
        platform::foundation::systemLog("No system bus: sleep and wake of the machine are not observed.");
        return;
    }
    // Any sender: a peer connection has no bus names, and on the system bus only
    // logind owns this path and interface.
    m_listening = m_connection.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (!m_listening)
        platform::foundation::systemLog("Cannot observe logind: sleep and wake of the machine are not observed.");
}

SleepMonitor::~SleepMonitor()
{
    if (m_listening) {
        m_connection.disconnect(QString(), QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
}

std::unique_ptr<SleepMonitor> SleepMonitor::make(
    std::optional<QDBusConnection> connection, std::shared_ptr<platform::foundation::NotificationCenter> center)
{
    return std::unique_ptr<SleepMonitor>(new SleepMonitor(connection ? *connection : QDBusConnection::systemBus(), std::move(center)));
}

void SleepMonitor::prepareForSleep(bool sleeping)
{
    m_center->post(std::string(sleeping ? workspaceWillSleepNotification : workspaceDidWakeNotification));
}

}
