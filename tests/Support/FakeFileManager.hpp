#pragma once

// Header-only: TestSupport links Qt Core only; the binaries that include this link
// Qt D-Bus through the libraries they test.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <vector>

namespace support {

// org.freedesktop.FileManager1 as a desktop's file manager answers it, on the bus at
// `address`: records every ShowItems call's URIs and startup id.
class FakeFileManager final : public QDBusVirtualObject {
public:
    explicit FakeFileManager(const QString& address)
        : connection(QDBusConnection::connectToBus(address, "fake-file-manager"))
    {
        isRegistered = connection.registerVirtualObject("/org/freedesktop/FileManager1", this)
            && connection.registerService("org.freedesktop.FileManager1");
    }
    ~FakeFileManager() override
    {
        connection.unregisterService("org.freedesktop.FileManager1");
        connection.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }

    QString introspect(const QString&) const override
    {
        return "<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
               "<arg type=\"as\" name=\"URIs\" direction=\"in\"/><arg type=\"s\" name=\"StartupId\" direction=\"in\"/>"
               "</method></interface>";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems" || message.arguments().size() != 2)
            return false;
        shown.push_back(message.arguments().at(0).toStringList());
        startupIDs.push_back(message.arguments().at(1).toString());
        bus.send(message.createReply());
        return true;
    }

    QDBusConnection connection;
    bool isRegistered = false;
    std::vector<QStringList> shown;
    std::vector<QString> startupIDs;
};

}
