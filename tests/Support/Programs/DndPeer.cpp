// dnd-peer: the other side of a drag, in a process of its own on $DISPLAY. A window
// of 80 × 80 at (X, Y), outside the window manager's care, prints "ready" once on screen.
//   dnd-peer source X Y URI...   a press in the window starts a drag of the URIs (a move
//                                proposed, copy and link allowed); prints "action <action>" whenever
//                                the target's answer changes, and when the drag ends the
//                                drop action ("CopyAction", "MoveAction", "LinkAction",
//                                "IgnoreAction")
//   dnd-peer target X Y          accepts dropped URIs as a copy; prints "drop <URI>"
//                                for each, then "drop end"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return QStringLiteral("CopyAction");
    case Qt::MoveAction:
        return QStringLiteral("MoveAction");
    case Qt::LinkAction:
        return QStringLiteral("LinkAction");
    default:
        return QStringLiteral("IgnoreAction");
    }
}

class Peer : public QWidget {
public:
    Peer(bool source, QList<QUrl> urls)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
        , m_source(source)
        , m_urls(std::move(urls))
    {
        setAcceptDrops(!source);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, source ? QColor(40, 120, 200) : QColor(200, 120, 40));
        setPalette(colours);
    }

protected:
    // Ready once the window is on screen: its first paint follows the first expose.
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (!m_announced) {
            m_announced = true;
            say(QStringLiteral("ready"));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_source || event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData();
        data->setUrls(m_urls);
        drag->setMimeData(data);
        // What the target answers as the drag goes, so a caller can wait for it.
        QObject::connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) { say(QStringLiteral("action ") + actionName(action)); });
        // Proposing a move, so that a target's copy shows as a change of action.
        auto action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        say(actionName(action));
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override
    {
        for (const auto& url : event->mimeData()->urls())
            say(QStringLiteral("drop ") + url.toString());
        say(QStringLiteral("drop end"));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    bool m_source;
    QList<QUrl> m_urls;
    bool m_announced = false;
};

}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    auto arguments = QApplication::arguments();
    if (arguments.size() < 4 || (arguments[1] != QLatin1String("source") && arguments[1] != QLatin1String("target"))) {
        std::fputs("usage: dnd-peer source X Y URI... | dnd-peer target X Y\n", stderr);
        return 2;
    }
    bool source = arguments[1] == QLatin1String("source");
    QList<QUrl> urls;
    for (int index = 4; index < arguments.size(); ++index)
        urls.append(QUrl(arguments[index]));
    Peer peer(source, urls);
    peer.setGeometry(arguments[2].toInt(), arguments[3].toInt(), 80, 80);
    peer.show();
    return application.exec();
}
