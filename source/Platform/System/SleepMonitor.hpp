#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace platform::foundation {
class NotificationCenter;
}

namespace platform::system {

// Turns logind's `PrepareForSleep(b)` into the workspace's
// "NSWorkspaceWillSleepNotification" (true) and "NSWorkspaceDidWakeNotification"
// (false), posted on the thread the monitor lives on (the main thread) on the
// workspace's notification center. Without a system bus it stays silent after one
// info line in the system log. Made and kept on the main thread.
class SleepMonitor final : public QObject {
    Q_OBJECT

public:
    // Over `connection` (else the system bus), posting on `center` (else
    // `workspaceNotificationCenter()`).
    static std::unique_ptr<SleepMonitor> make(std::optional<QDBusConnection> connection = std::nullopt,
        std::shared_ptr<platform::foundation::NotificationCenter> center = nullptr);
    ~SleepMonitor() override;

    bool isListening() const { return m_listening; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    SleepMonitor(QDBusConnection connection, std::shared_ptr<platform::foundation::NotificationCenter> center);

    QDBusConnection m_connection;
    std::shared_ptr<platform::foundation::NotificationCenter> m_center;
    bool m_listening = false;
};

}
