#pragma once

#include <QString>

namespace platform::ui {

// The desktop's general clipboard (the CLIPBOARD selection, not the primary one),
// holding plain text. Main thread only.
class Pasteboard {
public:
    static Pasteboard& general();

    void clearContents();
    // Replaces the contents with `text` as text/plain.
    void setString(const QString& text);
    // The plain text held now; empty when there is none.
    QString string() const;

private:
    Pasteboard() = default;
};

}
