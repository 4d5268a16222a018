#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The editor window of one document, attached to it by the document. For now a plain
// titled window. Main thread only.
class DocumentWindowController : public WindowController, public DocumentStoryboardController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    DocumentWindowController() = default;
};

// Adds the editor window's scene to the "document" storyboard.
void addDocumentScenes(platform::ui::Storyboard& storyboard);

}
