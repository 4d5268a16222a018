#pragma once

#include "Platform/Foundation/DocumentBase.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.Theme.hpp"
#include "Tavro/UI/Window.hpp"

namespace platform::ui {
class Storyboard;
class ViewController;
}

namespace tavro {

class Document;

// The editor window of one document, attached to it by the document: its window is a
// DocumentWindow, dark with an empty toolbar strip, and its content view controller
// gets the document's composition and the window the document's frame name. Closing
// the window detaches it from its document and closes the document with its last
// window. Main thread only.
class DocumentWindowController : public WindowController,
                                 public DocumentStoryboardController,
                                 public platform::foundation::DocumentWindowController {
    Q_OBJECT

public:
    bool hasContentViewController() const override;
    std::any representedObject() const override;
    void setRepresentedObject(std::any object) override;
    void showDocumentWindow() override { showWindow(nullptr); }
    // Stores the document, then hands its composition to the content and gives the
    // window the document's frame name; again when the same document comes again.
    void setOwningDocument(std::weak_ptr<platform::foundation::DocumentBase> document) override;

protected:
    friend class platform::ui::WindowController;
    DocumentWindowController() = default;
    void windowDidLoad() override;

private:
    void windowDidClose();
};

// The editor's window: takes its content's size before it first shows.
class DocumentWindow : public ThemeWindow {
    Q_OBJECT

public:
    // Content size = the content view's size hint; nothing without a content view.
    virtual void willShow();
    // Fits the content first when a hidden window is shown, then orders, then names
    // the frame after the document when it was shown, then marks the restorable state
    // changed, after every ordering.
    void order(platform::ui::WindowOrderingMode mode, int relativeTo) override;

protected:
    friend class platform::ui::Window;
    DocumentWindow() = default;
};

// The window's frame kept under the document's frame name; whether the platform took
// the name does not matter to the editor.
void setFrameAutosaveName(platform::ui::Window& window, const Document& document);
// The frame saved under the document's frame name put back; false without one.
bool setFrameUsingName(platform::ui::Window& window, const Document& document);

// The document of the window the controller's view sits in: through the window's
// controller, when that holds a tavro::Document; none otherwise.
std::shared_ptr<Document> editedDocument(platform::ui::ViewController& controller);

// Adds the editor window's scenes to the "document" storyboard.
void addDocumentScenes(platform::ui::Storyboard& storyboard);

}
