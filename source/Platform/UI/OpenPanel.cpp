#include "Platform/UI/OpenPanel.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace platform::ui {

// The file dialog as the panel's content: accepting and cancelling end the panel
// instead of hiding the dialog inside it.
class OpenPanelDialog : public QFileDialog {
public:
    explicit OpenPanelDialog(OpenPanel* panel) : m_panel(panel)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setWindowFlags(Qt::Widget);
        setSizeGripEnabled(false);
        // A filter's name says what it lists; its patterns can run to a hundred.
        setOption(QFileDialog::HideNameFilterDetails);
        if (auto* edit = nameField()) {
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { m_typed = text; });
        }
    }

    void accept() override
    {
        // What the user typed last, unless a choice in the list has replaced it since.
        auto* edit = nameField();
        const bool returnTyped = std::exchange(m_returnInNameField, false);
        const bool typed = returnTyped || (edit && !edit->text().isEmpty() && edit->text() == m_typed);
        auto paths = typed ? typedPaths() : QStringList();
        // A folder typed is where the user wants to go, whatever the panel chooses.
        if (paths.size() == 1 && QFileInfo(paths.front()).isDir()) {
            enter(paths.front());
            return;
        }
        if (paths.isEmpty() && !returnTyped)
            paths = selectedPaths();
        if (paths.isEmpty())
            paths = typedPaths();
        m_panel->accepted(paths);
    }
    void reject() override { m_panel->cancel(); }

    // Shows `folder`'s entries, with nothing typed or selected.
    void enter(const QString& folder)
    {
        setDirectory(folder);
        m_typed.clear();
        if (auto* edit = nameField()) {
            edit->clear();
            // The completions offered for what was typed belong to the folder left.
            if (auto* completer = edit->completer(); completer && completer->popup())
                completer->popup()->hide();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Return in the name field accepts what was typed there, not what the list
        // happens to show selected.
        if (watched == nameField() && event->type() == QEvent::KeyPress) {
            auto key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                m_returnInNameField = true;
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // What is selected in the list on show, folders included, each once, in the
    // order selected. The list and the detail view share one selection: only the
    // view on show is asked.
    QStringList selectedPaths() const
    {
        QStringList paths;
        auto* model = findChild<QFileSystemModel*>();
        for (auto* view : findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || view->model() != model || !view->selectionModel())
                continue;
            for (const auto& index : view->selectionModel()->selectedRows(0)) {
                auto path = model->filePath(index);
                if (!paths.contains(path))
                    paths << path;
            }
            break;
        }
        return paths;
    }

    // The names in the name field ("a.gif" or "a.gif" "b.gif"), a leading "~" for
    // the home folder, relative ones in the folder shown; those that exist, each once.
    QStringList typedPaths() const
    {
        auto* edit = nameField();
        QString text = edit ? edit->text().trimmed() : QString();
        QStringList names;
        if (text.startsWith(u'"')) {
            for (const auto& part : text.split(u'"', Qt::SkipEmptyParts)) {
                if (!part.trimmed().isEmpty())
                    names << part;
            }
        } else if (!text.isEmpty()) {
            names << text;
        }
        QStringList paths;
        for (auto name : names) {
            if (name == u'~' || name.startsWith(QStringLiteral("~/")))
                name = QDir::homePath() + name.mid(1);
            auto path = QDir::cleanPath(directory().absoluteFilePath(name));
            if (QFileInfo::exists(path) && !paths.contains(path))
                paths << path;
        }
        return paths;
    }

    OpenPanel* m_panel;
    bool m_returnInNameField = false;
    QString m_typed;
};

std::shared_ptr<OpenPanel> OpenPanel::make()
{
    return Window::make<OpenPanel>(QRect(0, 0, 720, 460), styleMask::titled | styleMask::closable | styleMask::resizable);
}

OpenPanel::OpenPanel()
    : m_dialog(new OpenPanelDialog(this))
    , m_message(new QLabel)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(12, 8, 12, 0);
    m_message->hide();
    layout->addWidget(m_message);
    layout->addWidget(m_dialog);
    setContentView(content);
    // Qt's dialog starts in the process's working folder, which means nothing to the
    // user; the home folder is where a desktop's choosers start.
    m_dialog->setDirectory(QDir::homePath());
    configure();
}

void OpenPanel::configure()
{
    if (m_canChooseDirectories && !m_canChooseFiles) {
        m_dialog->setFileMode(QFileDialog::Directory);
        m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        m_dialog->setOption(QFileDialog::ShowDirsOnly, false);
        m_dialog->setFileMode(m_allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // Folders are picked from the list, so the list must allow picking several even
    // when Qt's mode for folders would allow one.
    for (auto* view : m_dialog->findChildren<QAbstractItemView*>())
        view->setSelectionMode(m_allowsMultipleSelection ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    m_dialog->setOption(QFileDialog::ReadOnly, !m_canCreateDirectories);
}

void OpenPanel::setCanChooseFiles(bool can)
{
    m_canChooseFiles = can;
    configure();
}

void OpenPanel::setCanChooseDirectories(bool can)
{
    m_canChooseDirectories = can;
    configure();
}

void OpenPanel::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
    configure();
}

void OpenPanel::setCanCreateDirectories(bool can)
{
    m_canCreateDirectories = can;
    configure();
}

QUrl OpenPanel::directoryURL() const
{
    return QUrl::fromLocalFile(m_dialog->directory().absolutePath());
}

void OpenPanel::setDirectoryURL(const QUrl& url)
{
    m_dialog->setDirectory(url.toLocalFile());
}

void OpenPanel::setPrompt(const QString& prompt)
{
    m_prompt = prompt;
    m_dialog->setLabelText(QFileDialog::Accept, prompt);
}

QString OpenPanel::message() const
{
    return m_message->text();
}

void OpenPanel::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

QStringList OpenPanel::nameFilters() const
{
    return m_nameFilters;
}

void OpenPanel::setNameFilters(const QStringList& filters)
{
    m_nameFilters = filters;
    if (filters.isEmpty()) {
        m_dialog->setNameFilter(QString());
        return;
    }
    m_dialog->setNameFilters(filters);
    m_dialog->selectNameFilter(filters.front());
}

void OpenPanel::showEvent(QShowEvent* event)
{
    ModalPanel::showEvent(event);
    m_urls.clear();
    m_chosen.clear();
    configure();
}

OpenPanel* OpenPanel::shown()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto windows = Application::shared().windows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (auto* panel = qobject_cast<OpenPanel*>(window->get()); panel && panel->isVisible())
            return panel;
    }
    return nullptr;
}

void OpenPanel::choose(const std::vector<QUrl>& urls)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_chosen = urls;
}

void OpenPanel::ok()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_chosen.empty()) {
        m_dialog->accept();
        return;
    }
    QStringList paths;
    for (const auto& url : m_chosen)
        paths << url.toLocalFile();
    accepted(paths);
}

void OpenPanel::cancel()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_urls.clear();
    finish(modalResponse::cancel);
}

void OpenPanel::accepted(const QStringList& paths)
{
    std::vector<QUrl> urls;
    QString folderToEnter;
    for (const auto& path : paths) {
        QFileInfo info(path);
        if (info.isDir() && !m_canChooseDirectories) {
            if (folderToEnter.isEmpty())
                folderToEnter = info.absoluteFilePath();
            continue;
        }
        if (!info.isDir() && !m_canChooseFiles)
            continue;
        auto url = QUrl::fromLocalFile(info.absoluteFilePath());
        if (std::find(urls.begin(), urls.end(), url) == urls.end())
            urls.push_back(std::move(url));
    }
    if (urls.empty()) {
        // Accepting a folder where only files are chosen opens it, as the dialog does.
        if (!folderToEnter.isEmpty())
            m_dialog->enter(folderToEnter);
        return;
    }
    if (!m_allowsMultipleSelection)
        urls.resize(1);
    m_urls = std::move(urls);
    finish(modalResponse::OK);
}

}
