#pragma once

#include <QProcess>
#include <QString>

namespace support {

// A session bus of the test's own: a dbus-daemon child, ended with the object.
// `address` is empty when the daemon could not start.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon.setProgram("dbus-daemon");
        daemon.setArguments({ "--session", "--nofork", "--nopidfile", "--print-address=1" });
        daemon.start();
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QProcess daemon;
    QString address;
};

}
