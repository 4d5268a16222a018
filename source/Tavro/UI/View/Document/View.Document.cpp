#include "Tavro/UI/View/Document/View.Document.hpp"

#include "Platform/UI/Storyboard.hpp"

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

void addDocumentScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("DocumentWindowController", [](platform::ui::Storyboard&) {
        using namespace platform::ui::styleMask;
        auto controller = platform::ui::WindowController::make<DocumentWindowController>();
        controller->setWindow(platform::ui::Window::make<Window>(QRect(0, 0, 800, 560), titled | closable | miniaturizable | resizable));
        return controller;
    });
}

}
