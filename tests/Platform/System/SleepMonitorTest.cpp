#include "Platform/System/SleepMonitor.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/System/Workspace.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusServer>
#include <QThread>

#include <chrono>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class SleepMonitor : public support::EventLoopTest { };

TEST_F(SleepMonitor, LogindSleepAndWakeBecomeWorkspaceNotifications)
{
#if defined(__SANITIZE_THREAD__)
    // libdbus is not built with ThreadSanitizer: the locks it takes between QtDBus's
    // thread and this one are invisible to it and show as races inside libdbus.
    GTEST_SKIP() << "libdbus's own locking is invisible to ThreadSanitizer";
#endif
    support::TemporaryDirectory folder;
    QDBusServer server(QStringLiteral("unix:path=") + QString::fromStdString(folder.path() + "/bus"));
    ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
    std::optional<QDBusConnection> peer;
    QObject::connect(&server, &QDBusServer::newConnection, [&](const QDBusConnection& connection) { peer = connection; });

    auto const connection = QDBusConnection::connectToPeer(server.address(), QStringLiteral("sleep-monitor-test"));
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(support::pumpUntil([&] { return peer.has_value(); }, 60s));

    auto const center = platform::foundation::NotificationCenter::make();
    std::vector<std::string> posted;
    bool onMainThread = true;
    center->addObserver({}, {}, nullptr, [&](const platform::foundation::Notification& notification) {
        posted.push_back(notification.name);
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    auto const monitor = platform::system::SleepMonitor::make(connection, center);
    ASSERT_TRUE(monitor->isListening());

    for (bool sleeping : { true, false }) {
        auto signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        ASSERT_TRUE(peer->send(signal));
    }
    ASSERT_TRUE(support::pumpUntil([&] { return posted.size() == 2; }, 60s));
    EXPECT_EQ(posted, (std::vector<std::string> {
        std::string(platform::system::workspaceWillSleepNotification),
        std::string(platform::system::workspaceDidWakeNotification),
    }));
    EXPECT_TRUE(onMainThread);
    QDBusConnection::disconnectFromPeer(QStringLiteral("sleep-monitor-test"));
}

TEST_F(SleepMonitor, WithoutBusItStaysSilent)
{
    auto const monitor = platform::system::SleepMonitor::make(
        QDBusConnection::connectToPeer(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    EXPECT_FALSE(monitor->isListening());
    QDBusConnection::disconnectFromPeer(QStringLiteral("no-bus"));
}

}}
