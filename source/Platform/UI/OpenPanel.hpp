#pragma once

#include "Platform/UI/ModalPanel.hpp"

#include <QUrl>

#include <vector>

class QFileDialog;
class QLabel;

namespace platform::ui {

// A panel choosing files, folders or both. Its content is Qt's own (non-native) file
// dialog placed in one of our windows: the desktop's dialogs cannot offer files and
// folders in one panel, and a window of ours runs modally or as a sheet like any
// other. Accepting takes what is selected in the list, each once in the order
// selected, folders as well when folders may be chosen. A folder whose name is typed
// (and Return pressed, or Open clicked) or that is double-clicked is entered and
// never chosen; so is a selected folder when folders may not be chosen. Main thread only.
class OpenPanel : public ModalPanel {
    Q_OBJECT

public:
    static std::shared_ptr<OpenPanel> make();

    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool can);
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool can);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);
    bool canCreateDirectories() const { return m_canCreateDirectories; }
    void setCanCreateDirectories(bool can);
    QUrl directoryURL() const;
    void setDirectoryURL(const QUrl& url);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    QString message() const;
    void setMessage(const QString& message);
    // Name filters as the list of types offers them ("Media (*.gif *.png)", "All files (*)");
    // the first one applies at first. None: every file shows.
    QStringList nameFilters() const;
    void setNameFilters(const QStringList& filters);

    // Absolute, in the order chosen; empty after a cancel.
    std::vector<QUrl> urls() const { return m_urls; }

    // The panel on screen now, null when none (tests drive it through the calls below).
    static OpenPanel* shown();
    void choose(const std::vector<QUrl>& urls);
    void ok();
    void cancel();

protected:
    friend class Window; // Window::make builds it
    OpenPanel();
    void showEvent(QShowEvent* event) override;

private:
    friend class OpenPanelDialog;
    void configure();
    void accepted(const QStringList& paths);

    class OpenPanelDialog* m_dialog;
    QLabel* m_message;
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_canCreateDirectories = true;
    QString m_prompt;
    QStringList m_nameFilters;
    std::vector<QUrl> m_urls;
    std::vector<QUrl> m_chosen;
};

}
