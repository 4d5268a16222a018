#include "Platform/UI/Workspace.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QCoreApplication>
#include <QStringList>

namespace platform::ui {

Workspace& Workspace::shared()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    static Workspace workspace;
    return workspace;
}

bool Workspace::send(const QUrl& url)
{
    return m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
}

bool Workspace::open(const QUrl& url)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        qWarning().noquote() << "Refusing to open URL with scheme " + url.scheme() + ".";
        return false;
    }
    return send(url);
}

bool Workspace::openFile(const QString& path)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return send(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void Workspace::setBusAddress(const QString& address)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
    if (!address.isEmpty()) {
        static int counter = 0;
        m_connectionName = QStringLiteral("tavro-workspace-%1").arg(++counter);
        QDBusConnection::connectToBus(address, m_connectionName);
    }
}

void Workspace::activateFileViewerSelecting(const QList<QUrl>& urls)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (urls.isEmpty())
        return;
    QStringList uris;
    for (const auto& url : urls)
        uris << QString::fromUtf8(url.toEncoded());
    auto folder = QFileInfo(urls.first().toLocalFile()).absolutePath();
    auto bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    if (!bus.isConnected()) {
        openFile(folder);
        return;
    }
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    // Asynchronous: a file manager started by the bus for the call may take a while,
    // and the answer only matters when there is none.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            Workspace::shared().openFile(folder);
    });
}

QIcon Workspace::icon(const QString& path) const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QFileIconProvider provider;
    QFileInfo info(path);
    if (!info.exists())
        return provider.icon(QFileIconProvider::File);
    if (info.isDir())
        return provider.icon(QFileIconProvider::Folder);
    return provider.icon(info);
}

}
