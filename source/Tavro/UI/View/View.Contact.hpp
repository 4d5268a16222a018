#pragma once

#include "Platform/UI/Outlet.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.TextField.Markdown.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/View/View.Contact.Model.hpp"
#include "Tavro/UI/Window.hpp"

#include <QProgressBar>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

// Link targets to replace: the first entry whose key equals a run's link (none for a
// run without one) decides; a none value removes the link.
using URLReplacements = std::vector<std::pair<std::optional<QUrl>, std::optional<QUrl>>>;

// A copy of `text` with its anchors replaced by the table; `text` is left as it was.
std::unique_ptr<QTextDocument> replacingURLs(const QTextDocument& text, const URLReplacements& replacements);

// The contact page's text: the one local folder it was told of opens as a file, every
// other link through the workspace (web and mail only).
class ContactTextField : public MarkdownTextField {
    Q_OBJECT

public:
    using MarkdownTextField::MarkdownTextField;

    std::optional<QUrl> localFolder() const { return m_localFolder; }
    void setLocalFolder(std::optional<QUrl> folder) { m_localFolder = std::move(folder); }
    // The scene renders the field's Markdown as it builds it; rendering the plain text
    // again at awake would drop the links the page has set since.
    void awakeFromNib() override { }

protected:
    void openLink(const QUrl& url) override;

private:
    std::optional<QUrl> m_localFolder;
};

// The contact window: one at a time, floating, its content the hint page.
class ContactWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    ContactWindowController() = default;
    void windowDidLoad() override;
};

// A page of the contact window: its text is the template the scene gave the field,
// with the "#attachment" links pointing to the folder of the model's files (removed
// when there is no such one folder). Main thread only.
class ContactViewController : public ViewController {
    Q_OBJECT

public:
    static constexpr const char* attachmentLink = "#attachment";

    platform::ui::Outlet<ContactTextField> markdownTextField { this, "markdownTextField" };
    // Shown while the model's files are being made.
    platform::ui::Outlet<QProgressBar> progressIndicator { this, "progressIndicator" };

    std::shared_ptr<ContactViewModelProtocol> model() const { return m_model; }
    // Every write renders the text.
    void setModel(std::shared_ptr<ContactViewModelProtocol> model);

    // The model (empty without one); writing anything but a contact model clears it.
    std::any representedObject() const override;
    void setRepresentedObject(std::any object) override;

    const QTextDocument* placeholderAttributedString() const { return m_template.get(); }

protected:
    ContactViewController() = default;
    void viewDidLoad() override;

private:
    void render();

    std::shared_ptr<ContactViewModelProtocol> m_model;
    std::unique_ptr<QTextDocument> m_template;
};

// The hint page: opens the issue tracker, or composes a support message with the
// model's files; a failed composition shows the error page as a sheet.
class ContactHintViewController : public ContactViewController, public MainStoryboardController {
    Q_OBJECT

public:
    void openGitHub(QObject* sender);
    void composeMessage(QObject* sender);

protected:
    friend class platform::ui::ViewController;
    ContactHintViewController();

private:
    void showError();
};

// The page shown when no message could be composed.
class ContactErrorViewController : public ContactViewController, public MainStoryboardController {
    Q_OBJECT

public:
    // Presented: dismissed; on its own: its window closes.
    void dismissPage(QObject* sender);

protected:
    friend class platform::ui::ViewController;
    ContactErrorViewController();
};

// The contact window's scenes, in the "main" storyboard.
void addContactScenes(platform::ui::Storyboard& storyboard);

}
