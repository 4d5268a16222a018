#pragma once

#include "Platform/Foundation/DocumentBase.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The editor window of one document, attached to it by the document, which hands its
// composition to the window's content. For now a plain titled window. Main thread only.
class DocumentWindowController : public WindowController,
                                 public DocumentStoryboardController,
                                 public platform::foundation::DocumentWindowController {
    Q_OBJECT

public:
    bool hasContentViewController() const override;
    std::any representedObject() const override;
    void setRepresentedObject(std::any object) override;
    void showDocumentWindow() override { showWindow(nullptr); }
    void setOwningDocument(std::weak_ptr<platform::foundation::DocumentBase> document) override { setDocument(std::move(document)); }

protected:
    friend class platform::ui::WindowController;
    DocumentWindowController() = default;
};

// Adds the editor window's scene to the "document" storyboard.
void addDocumentScenes(platform::ui::Storyboard& storyboard);

}
