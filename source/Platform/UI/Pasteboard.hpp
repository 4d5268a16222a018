#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace platform::ui {

// The desktop's general clipboard (the CLIPBOARD selection, not the primary one),
// holding plain text or a list of files. Main thread only.
class Pasteboard {
public:
    static Pasteboard& general();

    void clearContents();
    // Replaces the contents with `text` as text/plain.
    void setString(const QString& text);
    // The plain text held now; empty when there is none.
    QString string() const;

    // Replaces the contents with the files: their URI list, the copied-files form file
    // managers paste from, and their paths as plain text. An empty list still
    // replaces the contents (an empty URI list).
    void writeFileURLs(const QList<QUrl>& urls);
    // The URLs of the URI list held now; empty when there is none.
    QList<QUrl> fileURLs() const;

private:
    Pasteboard() = default;
};

}
