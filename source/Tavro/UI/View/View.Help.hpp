#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"

#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"

#include <QPointer>
#include <QScrollArea>
#include <QTextBrowser>

#include <any>
#include <memory>
#include <optional>

namespace tavro {

class MarkdownText;

// The help popover's view: the text view sits directly in it; the scene's scroll
// view is taken away once the scene is built. Main thread only.
class HelpView : public QWidget, public platform::ui::NibAwaking {
    Q_OBJECT

public:
    explicit HelpView(QWidget* parent = nullptr);

    platform::ui::Outlet<QTextBrowser> contentTextView { this, "contentTextView" };
    platform::ui::Outlet<QScrollArea> scrollView { this, "scrollView" };

    void awakeFromNib() override;
};

// A Markdown text shown in a popover: its represented object is a Markdown value
// (Markdown, MarkdownSet, MarkdownString, or a shared pointer to any of them); any
// other object shows an empty text. The text is in the small system font and the
// label colour, every paragraph justified; links open in the desktop's browser.
// Built by the "main" storyboard under its class name. Main thread only.
class HelpViewController : public ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    // A new controller showing `markdown`; `width` (points) sets its view's width and
    // keeps the scene's height.
    static std::shared_ptr<HelpViewController> construct(std::shared_ptr<const MarkdownText> markdown,
        std::optional<double> width = std::nullopt);

    void setRepresentedObject(std::any object) override;

    HelpView* helpView() const;

    // The Markdown a represented object holds; null for anything else.
    static const MarkdownText* markdownIn(const std::any& object);

protected:
    HelpViewController() = default;
    friend class platform::ui::ViewController;

private:
    void render();
};

void addHelpScenes(platform::ui::Storyboard& storyboard);

}
