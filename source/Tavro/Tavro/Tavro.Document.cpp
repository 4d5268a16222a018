#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

namespace tavro {

std::shared_ptr<Document> Document::make()
{
    return std::shared_ptr<Document>(new Document());
}

void Document::makeWindowControllers()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    addWindowController(construct<DocumentWindowController>());
    if (!composition())
        setComposition(studio::Composition::make(std::nullopt, std::nullopt, std::nullopt));
}

std::shared_ptr<persist::DocumentController> makeDocumentController()
{
    auto controller = persist::DocumentController::make();
    controller->setFactory([] { return Document::make(); });
    return controller;
}

}
