#include "Tavro/UI/View/Document/View.Document.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Toolbar.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/Document/View.Document.Split.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"

namespace tavro {

// The platform's accessors of the content are not const; reading them changes nothing.
bool DocumentWindowController::hasContentViewController() const
{
    return const_cast<DocumentWindowController*>(this)->contentViewController() != nullptr;
}

std::any DocumentWindowController::representedObject() const
{
    return const_cast<DocumentWindowController*>(this)->contentRepresentedObject();
}

void DocumentWindowController::setRepresentedObject(std::any object)
{
    setContentRepresentedObject(std::move(object));
}

void DocumentWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto window = this->window();
    if (!window)
        return;
    window->setTitleVisibility(platform::ui::WindowTitleVisibility::hidden);
    window->setStyleMask(window->styleMask() | platform::ui::styleMask::unifiedTitleAndToolbar);
    auto toolbar = platform::ui::Toolbar::make(QString::fromUtf8("\u2026"));
    toolbar->setShowsBaselineSeparator(true);
    window->setToolbar(std::move(toolbar));
    // A document window carries the application's menus, the editor's commands among
    // them, as a Linux desktop expects; there is no global menu bar to hold them.
    window->setShowsMainMenu(true);
    // Dark whatever the desktop's appearance.
    platform::ui::setAppearance(window.get(), platform::ui::Appearance::vibrantDark());
    connect(window.get(), &platform::ui::Window::closeCalls, this, &DocumentWindowController::windowDidClose);
}

void DocumentWindowController::windowDidClose()
{
    auto document = std::dynamic_pointer_cast<persist::Document>(this->document());
    if (!document)
        return;
    // The document holds this controller: keep it for the rest of the call.
    auto self = std::static_pointer_cast<DocumentWindowController>(shared_from_this());
    document->removeWindowController(self);
    if (!document->windowControllers().empty())
        return;
    // Closing drops a pending autosave: an edit made just before the close is written
    // now, and the close waits until the write has left the document's queue, so
    // whoever reads the package next finds it.
    if (document->needsAutosave()) {
        document->autosave(persist::Document::AutosaveCompletion {});
        document->queue()->sync([] { });
    }
    document->close();
}

void DocumentWindowController::setOwningDocument(std::weak_ptr<platform::foundation::DocumentBase> owner)
{
    setDocument(std::move(owner));
    auto document = std::dynamic_pointer_cast<Document>(this->document());
    if (contentViewController()) {
        std::shared_ptr<studio::Composition> composition = document ? document->composition() : nullptr;
        setContentRepresentedObject(composition ? std::any(composition) : std::any());
    }
    // A window not shown yet is named once its content has placed it (see `order`).
    if (document && isWindowLoaded() && window()->isVisible())
        setFrameAutosaveName(*window(), *document);
}

void DocumentWindow::willShow()
{
    if (auto* content = contentView())
        setContentSize(content->sizeHint());
}

void DocumentWindow::order(platform::ui::WindowOrderingMode mode, int relativeTo)
{
    const bool showing = !isVisible() && mode != platform::ui::WindowOrderingMode::out;
    if (showing)
        willShow();
    ThemeWindow::order(mode, relativeTo);
    // Named once the content placed it on appearing (a stored frame or the centre):
    // naming stores the frame when none is stored yet, and a name given before would
    // store the unplaced frame and bring it back at every opening.
    if (showing && frameAutosaveName().isEmpty()) {
        auto controller = windowController();
        if (auto document = controller ? std::dynamic_pointer_cast<Document>(controller->document()) : nullptr)
            tavro::setFrameAutosaveName(*this, *document);
    }
    invalidateRestorableState();
}

void setFrameAutosaveName(platform::ui::Window& window, const Document& document)
{
    window.setFrameAutosaveName(QString::fromStdString(documentWindowFrameName(document)));
}

bool setFrameUsingName(platform::ui::Window& window, const Document& document)
{
    return window.setFrameUsingName(QString::fromStdString(documentWindowFrameName(document)));
}

void addDocumentScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("DocumentWindowController", [](platform::ui::Storyboard&) {
        using namespace platform::ui::styleMask;
        auto controller = platform::ui::WindowController::make<DocumentWindowController>();
        auto window = ThemeWindow::make<DocumentWindow>(QRect(0, 0, 800, 560), titled | closable | miniaturizable | resizable);
        // The content joins before the window loads, so it is there for the document.
        window->setContentViewController(construct<DocumentViewController>());
        controller->setWindow(window);
        // Loaded now, before any document reaches the controller.
        controller->window();
        return controller;
    });
    addDocumentSplitScenes(storyboard);
    addDocumentWorkspaceScenes(storyboard);
}

std::shared_ptr<Document> editedDocument(platform::ui::ViewController& controller)
{
    auto* window = controller.hostWindow();
    auto windowController = window ? window->windowController() : nullptr;
    return windowController ? std::dynamic_pointer_cast<Document>(windowController->document()) : nullptr;
}

}
