#include "Platform/UI/Pasteboard.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

namespace platform::ui {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void Pasteboard::setString(const QString& text)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Pasteboard::string() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void Pasteboard::writeFileURLs(const QList<QUrl>& urls)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* data = new QMimeData;
    QStringList uris;
    QStringList paths;
    for (const auto& url : urls) {
        uris << QString::fromUtf8(url.toEncoded());
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    // Set by hand rather than through setUrls, which writes nothing for an empty list.
    QByteArray uriList;
    for (const auto& uri : uris)
        uriList += uri.toUtf8() + "\r\n";
    data->setData("text/uri-list", uriList);
    data->setData("x-special/gnome-copied-files", (QStringList { "copy" } + uris).join('\n').toUtf8());
    data->setText(paths.join('\n'));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QList<QUrl> Pasteboard::fileURLs() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat("text/uri-list"))
        return {};
    QList<QUrl> result;
    for (const auto& line : QString::fromUtf8(data->data("text/uri-list")).split('\n', Qt::SkipEmptyParts)) {
        auto uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#'))
            continue;
        result << QUrl::fromEncoded(uri.toUtf8());
    }
    return result;
}

}
