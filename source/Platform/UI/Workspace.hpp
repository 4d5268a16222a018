#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform::ui {

// Opening links and files with the desktop's applications, and file icons. Only web
// and mail links open: link texts may come from outside, and any other scheme (local
// files, javascript:, custom schemes) would hand the desktop something the user never
// meant to run. Main thread only.
class Workspace {
public:
    using Opener = std::function<bool(const QUrl&)>;

    static Workspace& shared();

    // http, https and mailto; any other scheme is refused with a warning line.
    bool open(const QUrl& url);
    // A local file or folder the application names itself (the output folder, an export).
    bool openFile(const QString& path);
    // Shows the files selected in the desktop's file manager (its FileManager1 service
    // on the session bus); without that service, opens the first file's folder. An
    // empty list shows nothing.
    void activateFileViewerSelecting(const QList<QUrl>& urls);
    // The folder icon for folders, the file's type icon, a generic one for a missing path.
    QIcon icon(const QString& path) const;

    // Replaces what opens URLs (tests record them); an empty opener restores the desktop's.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Talks to the bus at `address` (tests' private bus) instead of the session bus;
    // an empty address restores the session bus.
    void setBusAddress(const QString& address);

private:
    Workspace() = default;
    bool send(const QUrl& url);
    Opener m_opener;
    QString m_connectionName;
};

}
