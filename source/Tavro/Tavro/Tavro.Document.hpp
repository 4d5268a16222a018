#pragma once

#include "Persist/Document/Document.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tavro {

// The application's document: a library item's document that opens in its own editor
// window. Adds no state.
class Document : public persist::Document {
public:
    // `autosaveScheduler` runs the debounce timers; null means the main thread's timers.
    static std::shared_ptr<Document> make(platform::reactive::DateSchedulerPtr autosaveScheduler = nullptr);

    // One editor window controller, added to the document; a document that has no
    // composition yet gets an empty one with the composition's own defaults. Main
    // thread only.
    void makeWindowControllers() override;

    // The first item of the default media center whose open document is this one.
    std::shared_ptr<MediaCenter::Item> media() const;

    // The file URL's last component (trailing separators dropped first) without its
    // extension; none without a file URL.
    std::optional<std::string> filename() const;

protected:
    explicit Document(platform::reactive::DateSchedulerPtr autosaveScheduler = nullptr)
        : persist::Document(std::move(autosaveScheduler))
    {
    }
};

// The file name a document at `fileURL` goes by: its last component, trailing
// separators dropped first, without extension; none without a URL.
std::optional<std::string> documentFilename(const std::optional<std::filesystem::path>& fileURL);

// The name the editor window of a document at `fileURL` keeps its frame under:
// "DocumentWindow " and its file name, or "DocumentWindow unknown" without one. The
// library's clean-up derives the names of documents still present through it too.
std::string documentWindowFrameName(const std::optional<std::filesystem::path>& fileURL);
std::string documentWindowFrameName(const Document& document);

// The application's document controller (the shared one when none is installed
// yet), opening `tavro::Document`s whose debounce timers run on `autosaveScheduler`
// (the main thread's timers when null).
std::shared_ptr<persist::DocumentController> makeDocumentController(platform::reactive::DateSchedulerPtr autosaveScheduler = nullptr);

}
