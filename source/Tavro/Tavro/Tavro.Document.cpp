#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

namespace tavro {

std::shared_ptr<Document> Document::make(platform::reactive::DateSchedulerPtr autosaveScheduler)
{
    return std::shared_ptr<Document>(new Document(std::move(autosaveScheduler)));
}

void Document::makeWindowControllers()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    addWindowController(construct<DocumentWindowController>());
    if (!composition())
        setComposition(studio::Composition::make(std::nullopt, std::nullopt, std::nullopt));
}

std::optional<std::string> Document::filename() const
{
    return documentFilename(fileURL());
}

std::optional<std::string> documentFilename(const std::optional<std::filesystem::path>& fileURL)
{
    if (!fileURL)
        return std::nullopt;
    auto path = *fileURL;
    // A package path may end in a separator; its name is the component before it.
    while (!path.has_filename() && path.has_parent_path() && path.parent_path() != path)
        path = path.parent_path();
    return path.stem().string();
}

std::string documentWindowFrameName(const std::optional<std::filesystem::path>& fileURL)
{
    return "DocumentWindow " + documentFilename(fileURL).value_or("unknown");
}

std::string documentWindowFrameName(const Document& document)
{
    return documentWindowFrameName(document.fileURL());
}

std::shared_ptr<persist::DocumentController> makeDocumentController(platform::reactive::DateSchedulerPtr autosaveScheduler)
{
    auto controller = persist::DocumentController::make();
    controller->setFactory([autosaveScheduler] { return Document::make(autosaveScheduler); });
    return controller;
}

}
