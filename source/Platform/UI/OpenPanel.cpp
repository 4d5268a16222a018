#include "Platform/UI/OpenPanel.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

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
    }

    void accept() override { m_panel->accepted(selectedPaths()); }
    void reject() override { m_panel->cancel(); }

private:
    // What is selected in the visible view, folders included, else what was typed.
    QStringList selectedPaths() const
    {
        QStringList paths;
        auto* model = findChild<QFileSystemModel*>();
        for (auto* view : findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || view->model() != model || !view->selectionModel())
                continue;
            for (const auto& index : view->selectionModel()->selectedRows(0))
                paths << model->filePath(index);
        }
        if (paths.isEmpty()) {
            for (const auto& typed : selectedFiles()) {
                if (QFileInfo::exists(typed))
                    paths << typed;
            }
        }
        return paths;
    }

    OpenPanel* m_panel;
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
            folderToEnter = info.absoluteFilePath();
            continue;
        }
        if (!info.isDir() && !m_canChooseFiles)
            continue;
        urls.push_back(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    if (urls.empty()) {
        // Accepting a folder where only files are chosen opens it, as the dialog does.
        if (!folderToEnter.isEmpty())
            m_dialog->setDirectory(folderToEnter);
        return;
    }
    if (!m_allowsMultipleSelection)
        urls.resize(1);
    m_urls = std::move(urls);
    finish(modalResponse::OK);
}

}
