#include "Tavro/UI/View/View.Help.hpp"

#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/UI/Component/Component.ScrollView.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"
#include "Platform/UI/Workspace.hpp"

#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace tavro {

HelpView::HelpView(QWidget* parent)
    : QWidget(parent)
{
}

void HelpView::awakeFromNib()
{
    if (auto* scroll = scrollView.get())
        unwrapDocumentView(*scroll);
}

std::shared_ptr<HelpViewController> HelpViewController::construct(std::shared_ptr<const MarkdownText> markdown, std::optional<double> width)
{
    auto controller = tavro::construct<HelpViewController>();
    controller->setRepresentedObject(std::move(markdown));
    if (width) {
        auto* view = controller->view();
        view->resize(static_cast<int>(std::lround(*width)), view->height());
    }
    return controller;
}

const MarkdownText* HelpViewController::markdownIn(const std::any& object)
{
    if (auto* value = std::any_cast<Markdown>(&object))
        return value;
    if (auto* value = std::any_cast<MarkdownSet>(&object))
        return value;
    if (auto* value = std::any_cast<MarkdownString>(&object))
        return value;
    if (auto* value = std::any_cast<std::shared_ptr<const MarkdownText>>(&object))
        return value->get();
    if (auto* value = std::any_cast<std::shared_ptr<MarkdownText>>(&object))
        return value->get();
    if (auto* value = std::any_cast<std::shared_ptr<const MarkdownSet>>(&object))
        return value->get();
    if (auto* value = std::any_cast<std::shared_ptr<MarkdownSet>>(&object))
        return value->get();
    return nullptr;
}

void HelpViewController::setRepresentedObject(std::any object)
{
    ViewController::setRepresentedObject(std::move(object));
    render();
}

HelpView* HelpViewController::helpView() const
{
    return qobject_cast<HelpView*>(const_cast<HelpViewController*>(this)->view());
}

void HelpViewController::render()
{
    auto* view = helpView();
    auto* text = view ? view->contentTextView.get() : nullptr;
    if (!text)
        return;
    auto const object = representedObject();
    std::unique_ptr<QTextDocument> document;
    if (auto const* markdown = markdownIn(object)) {
        TextAttributes const attributes {
            { "NSFont", platform::ui::Font::labelFont(platform::ui::Font::smallSystemFontSize()) },
            { "NSColor", platform::ui::systemColor(platform::ui::SystemColor::label, platform::ui::effectiveAppearance(text)) },
        };
        document = markdown->getAttributedString(attributes, TextAlignment::justified);
    } else {
        document = std::make_unique<QTextDocument>();
    }
    // The browser deletes the document it owned before; this one is its own from now on.
    document->setParent(text);
    text->setDocument(document.release());
}

namespace {

std::shared_ptr<QObject> makeHelp()
{
    auto controller = platform::ui::ViewController::make<HelpViewController>();
    auto* view = new HelpView;
    view->resize(300, 220);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* text = new QTextBrowser;
    text->setFrameShape(QFrame::NoFrame);
    text->setReadOnly(true);
    text->setOpenLinks(false);
    text->setOpenExternalLinks(false);
    text->viewport()->setAutoFillBackground(false);
    QObject::connect(text, &QTextBrowser::anchorClicked, text, [](const QUrl& url) { platform::ui::Workspace::shared().open(url); });
    scroll->setWidget(text);
    layout->addWidget(scroll);
    view->contentTextView.connect(text);
    view->scrollView.connect(scroll);
    controller->setView(view);
    return controller;
}

}

void addHelpScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("HelpViewController"), [](platform::ui::Storyboard&) { return makeHelp(); });
}

}
