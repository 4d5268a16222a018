#include "Platform/UI/Workspace.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QDebug>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>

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
