#include "Tavro/UI/View/View.About.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Shared/Build.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/UI/Component/Component.ScrollView.hpp"
#include "Tavro/UI/Component/Component.TextView.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavro {

namespace {

platform::ui::Button* linkButton(const QString& title, const QString& action, QWidget* parent)
{
    auto* button = new platform::ui::Button(parent);
    button->setTitle(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAction(action);
    return button;
}

}

void AboutWindowController::windowDidLoad()
{
    auto shown = window();
    shown->setTitlebarAppearsTransparent(true);
    shown->setTitleVisibility(platform::ui::WindowTitleVisibility::hidden);
}

void AboutWindowController::showWindow(QObject* sender)
{
    if (isWindowLoaded() && window()->isVisible())
        window()->center();
    WindowController::showWindow(sender);
}

std::pair<QString, QString> AboutViewController::versionTexts(const std::optional<shared::PrettyVersion>& version)
{
    if (!version)
        return { QStringLiteral("MISSING"), QStringLiteral("MISSING") };
    return { QString::fromStdString(version->version), "(" + QString::fromStdString(version->build) + ")" };
}

std::optional<shared::PrettyVersion> AboutViewController::buildVersion()
{
    if (auto version = shared::Build::version())
        return shared::pretty(*version);
    return std::nullopt;
}

void AboutViewController::viewDidLoad()
{
    auto& text = textView.need();
    QFont font = text.document()->defaultFont();
    if (font.family().isEmpty())
        font = QApplication::font();
    auto credits = Markdown(Markdown::Case::acknowledgements).getAttributedString({ { "NSFont", font } }, TextAlignment::center);
    auto [version, build] = versionTexts(m_version);
    versionTextField->setText(version);
    buildTextField->setText(build);
    text.setDocument(credits.release());
    text.document()->setParent(&text);
    // The credits sit directly in the window.
    if (auto* scroll = qobject_cast<QScrollArea*>(text.parentWidget() ? text.parentWidget()->parentWidget() : nullptr))
        unwrapDocumentView(*scroll);
    for (auto* button : { &websiteButton.need(), &twitterButton.need(), &gitHubButton.need() }) {
        QFont underlinedFont = button->font();
        underlinedFont.setUnderline(true);
        button->setFont(underlinedFont);
    }
}

void AboutViewController::viewWillAppear()
{
    if (auto* window = hostWindow())
        window->center();
}

void AlreadyRunningWindowController::windowDidLoad()
{
    window()->setTitlebarAppearsTransparent(true);
}

void AlreadyRunningViewController::viewDidLoad()
{
    QObject::connect(&continueButton.need(), &QPushButton::clicked, this, [this] {
        if (auto* window = hostWindow())
            window->performClose(continueButton.get());
    });
}

void AlreadyRunningViewController::viewWillAppear()
{
    if (auto* window = hostWindow()) {
        window->center();
        window->makeFirstResponder(continueButton.get());
    }
}

void AlreadyRunningViewController::viewWillDisappear()
{
    auto& application = platform::ui::Application::shared();
    auto modal = application.modalWindow();
    if (modal && modal.get() == hostWindow())
        application.stopModal();
}

namespace {

std::shared_ptr<QObject> makeAboutWindow(const std::optional<shared::PrettyVersion>& shownVersion)
{
    using namespace platform::ui::styleMask;
    auto content = platform::ui::ViewController::make<AboutViewController>(shownVersion);
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 16, 24, 20);
    auto* name = new QLabel(QStringLiteral("Tavro 2"), view);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    auto* versionRow = new QHBoxLayout;
    auto* version = new QLabel(view);
    auto* build = new QLabel(view);
    build->setForegroundRole(QPalette::PlaceholderText);
    versionRow->addStretch();
    versionRow->addWidget(version);
    versionRow->addWidget(build);
    versionRow->addStretch();
    column->addLayout(versionRow);
    auto* scroll = new QScrollArea(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* text = new TextView;
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->viewport()->setAutoFillBackground(false);
    scroll->setWidget(text);
    column->addWidget(scroll, 1);
    auto* links = new QHBoxLayout;
    auto* website = linkButton(QStringLiteral("Website"), QStringLiteral("openTavroWebsite:"), view);
    auto* social = linkButton(QStringLiteral("Social"), QStringLiteral("openTwitterWebsite:"), view);
    auto* tracker = linkButton(QStringLiteral("Issue Tracker"), QStringLiteral("openGitHubWebsite:"), view);
    links->addStretch();
    for (auto* button : { website, social, tracker })
        links->addWidget(button);
    links->addStretch();
    column->addLayout(links);
    content->versionTextField.connect(version);
    content->buildTextField.connect(build);
    content->textView.connect(text);
    content->websiteButton.connect(website);
    content->twitterButton.connect(social);
    content->gitHubButton.connect(tracker);
    // Its own size, whatever the length of the credits, so it is centred as it will show.
    view->setFixedSize(360, 440);
    content->setView(view);

    auto controller = platform::ui::WindowController::make<AboutWindowController>();
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 360, 440), titled | closable | fullSizeContentView);
    window->setTitle(QStringLiteral("About Tavro 2"));
    window->setContentViewController(content);
    controller->setWindow(std::move(window));
    return controller;
}

std::shared_ptr<QObject> makeAlreadyRunningWindow()
{
    using namespace platform::ui::styleMask;
    auto content = platform::ui::ViewController::make<AlreadyRunningViewController>();
    QVBoxLayout* column = nullptr;
    auto* view = noticeView(QStringLiteral("Tavro 2 is already running"),
        QStringLiteral("Another copy of Tavro 2 is running. Find it in the system tray; this one quits."), column);
    auto* row = new QHBoxLayout;
    auto* button = new platform::ui::Button(view);
    button->setTitle(QStringLiteral("Continue"));
    button->setDefault(true);
    button->setAutoDefault(true);
    row->addStretch();
    row->addWidget(button);
    column->addLayout(row);
    content->continueButton.connect(button);
    view->setFixedSize(380, 140);
    content->setView(view);

    auto controller = platform::ui::WindowController::make<AlreadyRunningWindowController>();
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 380, 140), titled | closable);
    window->setTitle(QStringLiteral("Tavro 2"));
    window->setContentViewController(content);
    controller->setWindow(std::move(window));
    return controller;
}

}

QWidget* noticeView(const QString& headline, const QString& message, QVBoxLayout*& column)
{
    auto* view = new QWidget;
    column = new QVBoxLayout(view);
    column->setContentsMargins(24, 20, 24, 20);
    auto* title = new QLabel(headline, view);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* text = new QLabel(message, view);
    text->setWordWrap(true);
    column->addWidget(text);
    return view;
}

void addAboutScenes(platform::ui::Storyboard& storyboard, std::optional<shared::PrettyVersion> version)
{
    storyboard.addScene("AboutWindowController", [version = std::move(version)](platform::ui::Storyboard&) { return makeAboutWindow(version); });
    storyboard.addScene("AlreadyRunningWindowController", [](platform::ui::Storyboard&) { return makeAlreadyRunningWindow(); });
}

}
