#include "Tavro/UI/View/View.Contact.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Links.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"

#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <functional>

namespace tavro {

std::unique_ptr<QTextDocument> replacingURLs(const QTextDocument& text, const URLReplacements& replacements)
{
    std::unique_ptr<QTextDocument> copy(text.clone());
    struct Run {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    for (auto block = copy->begin(); block != copy->end(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            auto piece = fragment.fragment();
            if (piece.isValid())
                runs.push_back({ piece.position(), piece.length(), piece.charFormat() });
        }
    }
    for (auto& run : runs) {
        std::optional<QUrl> link;
        if (run.format.isAnchor() && !run.format.anchorHref().isEmpty())
            link = QUrl(run.format.anchorHref());
        auto entry = std::find_if(replacements.begin(), replacements.end(), [&](const auto& candidate) { return candidate.first == link; });
        if (entry == replacements.end())
            continue;
        if (entry->second) {
            run.format.setAnchor(true);
            run.format.setAnchorHref(entry->second->toString());
        } else {
            run.format.setAnchor(false);
            run.format.clearProperty(QTextFormat::AnchorHref);
        }
        QTextCursor cursor(copy.get());
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    return copy;
}

void ContactTextField::openLink(const QUrl& url)
{
    // Only the folder this page was told of opens as a local path.
    if (m_localFolder && url == *m_localFolder && url.isLocalFile())
        platform::ui::Workspace::shared().openFile(url.toLocalFile());
    else
        MarkdownTextField::openLink(url);
}

void ContactWindowController::windowDidLoad()
{
    auto shown = window();
    shown->setTitlebarAppearsTransparent(true);
    shown->setLevel(platform::ui::WindowLevel::floating);
}

void ContactViewController::viewDidLoad()
{
    if (markdownTextField)
        m_template.reset(markdownTextField->attributedStringValue().clone());
}

void ContactViewController::setModel(std::shared_ptr<ContactViewModelProtocol> model)
{
    m_model = std::move(model);
    render();
}

std::any ContactViewController::representedObject() const
{
    if (!m_model)
        return {};
    return m_model;
}

void ContactViewController::setRepresentedObject(std::any object)
{
    auto* model = std::any_cast<std::shared_ptr<ContactViewModelProtocol>>(&object);
    setModel(model ? *model : nullptr);
}

void ContactViewController::render()
{
    if (auto* progress = progressIndicator.get())
        progress->setVisible(m_model && m_model->isPreparing());
    if (!markdownTextField || !m_template)
        return;
    std::optional<QUrl> target;
    if (m_model) {
        if (auto folder = commonFolder(&m_model->attachments()))
            target = QUrl::fromLocalFile(QString::fromStdString(folder->string()));
    }
    auto& field = markdownTextField.need();
    field.setLocalFolder(target);
    auto rendered = replacingURLs(*m_template, { { QUrl(attachmentLink), target } });
    field.setAttributedStringValue(*rendered);
}

ContactHintViewController::ContactHintViewController()
{
    addAction("openGitHub:", [this](QObject* sender) { openGitHub(sender); });
    addAction("composeMessage:", [this](QObject* sender) { composeMessage(sender); });
}

void ContactHintViewController::openGitHub(QObject*)
{
    if (auto issues = shared::Links::trackerIssues())
        platform::ui::Workspace::shared().open(*issues);
}

void ContactHintViewController::composeMessage(QObject*)
{
    // Files still being made are made afresh for the message.
    std::optional<std::vector<std::filesystem::path>> attachments;
    if (model() && !model()->isPreparing())
        attachments = model()->attachments();
    std::weak_ptr<platform::ui::ViewController> weakPage = weak_from_this();
    auto message = model() ? model()->message() : std::nullopt;
    Intercom::defaultInstance()->compose(std::move(message), std::move(attachments), [weakPage](const Intercom::Result& result) {
        auto page = std::static_pointer_cast<ContactHintViewController>(weakPage.lock());
        if (!page)
            return;
        if (!result) {
            if (auto* window = page->hostWindow()) {
                if (auto controller = window->windowController())
                    controller->close();
                else
                    window->close();
            }
        } else {
            page->showError();
        }
    });
}

void ContactHintViewController::showError()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::any object;
    if (model())
        object = model();
    auto error = construct<ContactErrorViewController>(std::move(object));
    present(error, platform::ui::PresentationStyle::sheet);
}

ContactErrorViewController::ContactErrorViewController()
{
    addAction("dismiss:", [this](QObject* sender) { dismissPage(sender); });
}

void ContactErrorViewController::dismissPage(QObject* sender)
{
    if (presentingViewController()) {
        dismissController(sender);
        return;
    }
    if (auto* window = hostWindow())
        window->close();
}

namespace {

platform::ui::Button* pageButton(const QString& title, const QString& action, platform::ui::Responder* target, QWidget* parent)
{
    auto* button = new platform::ui::Button(parent);
    button->setTitle(title);
    button->setAction(action);
    button->setTarget(target);
    return button;
}

ContactTextField* pageText(const QString& markdown, QWidget* parent)
{
    auto* field = new ContactTextField(parent);
    field->setMarkdownValue(markdown);
    field->setMinimumWidth(380);
    return field;
}

// A page: its text over a row of buttons, made by `buttons` into the row.
template<class Page>
std::shared_ptr<Page> makePage(const QString& markdown, const std::function<void(Page&, QHBoxLayout&, QWidget*)>& buttons)
{
    auto page = platform::ui::ViewController::make<Page>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 20, 24, 20);
    auto* text = pageText(markdown, view);
    column->addWidget(text);
    // Busy: no range, while the diagnostic files are made.
    auto* progress = new QProgressBar(view);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setVisible(false);
    column->addWidget(progress);
    auto* row = new QHBoxLayout;
    buttons(*page, *row, view);
    column->addLayout(row);
    page->markdownTextField.connect(text);
    page->progressIndicator.connect(progress);
    page->setView(view);
    return page;
}

std::shared_ptr<ContactHintViewController> makeHintPage()
{
    return makePage<ContactHintViewController>(QStringLiteral(
                                                   "**Need help with Tavro 2?**\n"
                                                   "Tell us what happened in an e-mail: your message comes with a few [diagnostic files](#attachment) "
                                                   "(the app's settings, its recent log and facts about this computer) that help us find the cause.\n"
                                                   "Known problems and ideas live in the public issue tracker."),
        [](ContactHintViewController& page, QHBoxLayout& row, QWidget* view) {
            auto* tracker = pageButton(QStringLiteral("Open Issue Tracker"), QStringLiteral("openGitHub:"), &page, view);
            auto* compose = pageButton(QStringLiteral("Write an E-mail"), QStringLiteral("composeMessage:"), &page, view);
            compose->setDefault(true);
            row.addWidget(tracker);
            row.addStretch();
            row.addWidget(compose);
        });
}

std::shared_ptr<ContactErrorViewController> makeErrorPage()
{
    return makePage<ContactErrorViewController>(QStringLiteral(
                                                    "**No e-mail could be written.**\n"
                                                    "Tavro 2 could not open your e-mail program. Write to us from any mail program and attach the "
                                                    "files in the [diagnostic data folder](#attachment)."),
        [](ContactErrorViewController& page, QHBoxLayout& row, QWidget* view) {
            auto* done = pageButton(QStringLiteral("OK"), QStringLiteral("dismiss:"), &page, view);
            done->setDefault(true);
            row.addStretch();
            row.addWidget(done);
        });
}

}

void addContactScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ContactWindowController", [](platform::ui::Storyboard&) {
        using namespace platform::ui::styleMask;
        auto controller = platform::ui::WindowController::make<ContactWindowController>();
        auto window = platform::ui::Window::make<Window>(QRect(0, 0, 440, 200), titled | closable);
        window->setTitle(QStringLiteral("Contact Support"));
        // The page is built here rather than instantiated: its objects wake once, with the window's.
        window->setContentViewController(makeHintPage());
        controller->setWindow(std::move(window));
        return controller;
    });
    storyboard.addScene("ContactHintViewController", [](platform::ui::Storyboard&) { return makeHintPage(); });
    storyboard.addScene("ContactErrorViewController", [](platform::ui::Storyboard&) { return makeErrorPage(); });
}

}
