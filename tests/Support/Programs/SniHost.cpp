// sni-host: a StatusNotifierWatcher with a registered host, on the session bus of
// DBUS_SESSION_BUS_ADDRESS, for tray icons under test. It prints "ready" once it owns
// "org.kde.StatusNotifierWatcher" and "registered <service>" for every item that
// registers. Commands, one a line on standard input, act on the last item:
//   activate X Y | secondary X Y | context X Y   call Activate, SecondaryActivate or
//                                                ContextMenu; print "called <method>" or
//                                                "error <message>"
//   tooltip    print "tooltip <title>"
//   pixmaps    print "pixmap <width> <height> <hex bytes>" per icon entry, then "pixmaps end"
//   status     print "status <status>"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString lastItem;

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit WatcherAdaptor(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }

    bool isHostRegistered() const { return true; }
    QStringList items() const { return m_items; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // The item names its service, or only its path on the caller's connection.
        QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        m_items.append(name);
        lastItem = name;
        say(QStringLiteral("registered ") + name);
        Q_EMIT StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

QDBusMessage itemProperty(const QString& name)
{
    auto call = QDBusMessage::createMethodCall(lastItem, QStringLiteral("/StatusNotifierItem"),
                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

QVariant propertyValue(const QDBusMessage& reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// One (iiay) array of icon pixmaps, read from where `argument` stands; printed when asked.
void readPixmaps(const QDBusArgument& argument, bool print)
{
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (print)
            say(QStringLiteral("pixmap %1 %2 %3").arg(width).arg(height).arg(QString::fromLatin1(bytes.toHex())));
    }
    argument.endArray();
}

void command(const QString& line)
{
    auto words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString& verb = words.front();
    if (verb == QLatin1String("activate") || verb == QLatin1String("secondary") || verb == QLatin1String("context")) {
        QString method = verb == QLatin1String("activate") ? QStringLiteral("Activate")
            : verb == QLatin1String("secondary")          ? QStringLiteral("SecondaryActivate")
                                                           : QStringLiteral("ContextMenu");
        auto call = QDBusMessage::createMethodCall(lastItem, QStringLiteral("/StatusNotifierItem"),
                                                   QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << words.value(1).toInt() << words.value(2).toInt();
        auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            say(QStringLiteral("error ") + reply.errorMessage());
        else
            say(QStringLiteral("called ") + method);
    } else if (verb == QLatin1String("tooltip")) {
        auto reply = itemProperty(QStringLiteral("ToolTip"));
        const auto argument = propertyValue(reply).value<QDBusArgument>();
        QString icon;
        QString title;
        QString description;
        argument.beginStructure();
        argument >> icon;
        readPixmaps(argument, false);
        argument >> title >> description;
        argument.endStructure();
        say(QStringLiteral("tooltip ") + title);
    } else if (verb == QLatin1String("pixmaps")) {
        auto reply = itemProperty(QStringLiteral("IconPixmap"));
        readPixmaps(propertyValue(reply).value<QDBusArgument>(), true);
        say(QStringLiteral("pixmaps end"));
    } else if (verb == QLatin1String("status")) {
        say(QStringLiteral("status ") + propertyValue(itemProperty(QStringLiteral("Status"))).toString());
    } else {
        say(QStringLiteral("error unknown command ") + verb);
    }
}

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("sni-host: no session bus\n", stderr);
        return 1;
    }
    QObject watcher;
    new WatcherAdaptor(&watcher);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("sni-host: cannot own org.kde.StatusNotifierWatcher\n", stderr);
        return 1;
    }
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[512];
        auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            application.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            command(QString::fromStdString(pending.substr(0, end)));
            pending.erase(0, end + 1);
        }
    });
    say(QStringLiteral("ready"));
    return application.exec();
}

#include "SniHost.moc"
