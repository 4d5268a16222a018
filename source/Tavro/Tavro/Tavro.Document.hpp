#pragma once

#include "Persist/Document/Document.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include <memory>

namespace tavro {

// The application's document: a library item's document that opens in its own editor
// window. Adds no state.
class Document : public persist::Document {
public:
    static std::shared_ptr<Document> make();

    // One editor window controller, added to the document; a document that has no
    // composition yet gets an empty one with the composition's own defaults. Main
    // thread only.
    void makeWindowControllers() override;

    // The first item of the default media center whose open document is this one.
    std::shared_ptr<MediaCenter::Item> media() const;

protected:
    Document() = default;
};

// The application's document controller (the shared one when none is installed
// yet), opening `tavro::Document`s.
std::shared_ptr<persist::DocumentController> makeDocumentController();

}
