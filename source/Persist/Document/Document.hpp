#pragma once

#include "Persist/Document/CompositionModel.hpp"
#include "Persist/Document/Document.Transcode.hpp"
#include "Persist/Document/Configuration.hpp"
#include "Persist/Document/File.hpp"
#include "Persist/Document/Package.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::graphics {
class MultiImage;
}

namespace studio {
class Composition;
}

namespace persist {

// An autosave asked of a document that has no location yet.
class DocumentLocationError : public sturdel::Error {
public:
    std::string description() const override { return "The document has no location."; }
    std::string domain() const override { return "Document"; }
    std::int64_t code() const override { return 0; }
};

// The document of one library item: its composition and its own configuration,
// stored as a package ("Library", "Composition.plist", "Configuration.plist"). It
// saves itself in place a short while after every change (0.1 s after the
// composition is replaced, 0.25 s after its last change signal, 0.5 s after a
// changed configuration), writes on its serial queue and reads on any thread.
//
// Any thread: the five state fields share one lock and each access is one critical
// section; signals, timers and window controllers are dealt with outside it. The
// debounce timers run on the document's own scheduler, the main thread's timers by
// default.
class Document : public platform::foundation::DocumentBase {
public:
    using File = document::File;
    using ReadError = document::ReadError;
    using WriteError = document::WriteError;
    using PackageFileWrapper = document::PackageFileWrapper;
    using AudiovisualFileWrapper = document::AudiovisualFileWrapper;
    using Configuration = document::Configuration;
    using CompositionModel = document::CompositionModel;
    using ConfigurationModel = document::ConfigurationModel;
    using AutosaveCompletion = std::function<void(std::exception_ptr)>;
    using PreviewHandler = std::function<void(std::shared_ptr<platform::graphics::MultiImage>)>;
    struct Error {
        using Transcode = TranscodeError;
    };
    using TranscodeCompletion = std::function<void(std::exception_ptr)>;
    using TranscodersDidStart = std::function<void(const std::shared_ptr<Document>&)>;

    // `autosaveScheduler` runs the debounce timers; null means the main thread's timers.
    static std::shared_ptr<Document> make(platform::reactive::DateSchedulerPtr autosaveScheduler = nullptr);
    static std::shared_ptr<Document> make(std::shared_ptr<studio::Composition> composition, std::optional<Configuration> configuration,
        platform::reactive::DateSchedulerPtr autosaveScheduler = nullptr);
    ~Document() override;

    std::shared_ptr<studio::Composition> composition() const;
    void setComposition(std::shared_ptr<studio::Composition> composition);
    std::optional<Configuration> configuration() const;
    void setConfiguration(std::optional<Configuration> configuration);
    bool needsAutosave() const;
    // The package wrapper of the last write or read.
    std::shared_ptr<PackageFileWrapper> packageFileWrapper() const;

    // Marks a change and (re)starts the debounce timer.
    void autosave(double debounce);
    void autosaveIfNeeded();
    // Also stops a pending autosave.
    void close() override;
    // Saves in place now. Without a location the completion gets an error and
    // `needsAutosave` stays set.
    void autosave(AutosaveCompletion completion);

    static bool autosavesInPlace() { return false; }
    static bool preservesVersions() { return false; }
    static bool usesUbiquitousStorage() { return false; }
    static bool canConcurrentlyReadDocuments(const std::string&) { return true; }
    std::optional<std::string> autosavingFileType() const { return std::nullopt; }
    bool canAsynchronouslyWrite(const std::filesystem::path&, const std::string&, platform::foundation::SaveOperation) const override { return true; }
    void updateChangeCount(platform::foundation::ChangeType change) override;
    std::shared_ptr<platform::foundation::FileWrapper> fileWrapper(const std::string& type) override;

    // "Document(size: <w:640.0 h:480.0 @2.0>, fps: 30.0, duration: 12.5s)".
    std::string description() const;
    // Renders the composition at `time` (its start when absent); the handler runs
    // exactly once, with nothing when there is no composition or no frame.
    void preview(std::optional<double> time, PreviewHandler handler);
    // Whether this document, or the open document of its package, has a window.
    bool isPresented() const;

    // Re-encodes every movie of the stored package with `codec` and puts each new
    // file in place of its original under the same name, one atomic rename each.
    // Nothing is replaced when a transcoder fails, or when meanwhile the document was
    // shown, saved elsewhere or read again, or an original changed. Returns at once;
    // runs of one document follow one another on its own serial queue, and the
    // transcoders work on `queue` (a new background queue when absent). The
    // completion runs once, off the main thread, with the error or with nothing. A
    // document without a stored package has nothing to transcode and succeeds.
    // `didStart` (tests) runs on the transcoding queue once the transcoders have started.
    void transcode(const media::AssetWriter::CodecType& codec, std::shared_ptr<platform::foundation::OperationQueue> queue, TranscodeCompletion completion,
        TranscodersDidStart didStart = nullptr);

protected:
    explicit Document(platform::reactive::DateSchedulerPtr autosaveScheduler);
    void writeSafelyToURL(const std::filesystem::path& url, const std::string& type, platform::foundation::SaveOperation operation) override;
    void readFromURL(const std::filesystem::path& url, const std::string& type) override;
    void readFromFileWrapper(const std::shared_ptr<platform::foundation::FileWrapper>& wrapper, const std::string& type) override;

private:
    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<std::shared_ptr<studio::Composition>> composition { nullptr, lock() };
        sturdel::Atomic<std::optional<Configuration>> configuration { std::nullopt, lock() };
        sturdel::Atomic<bool> needsAutosave { false, lock() };
        sturdel::Atomic<platform::reactive::DisposablePtr> autosaveTimer { nullptr, lock() };
        sturdel::Atomic<std::shared_ptr<PackageFileWrapper>> fileWrapper { nullptr, lock() };
        // The configuration file as it was read when it could not be decoded: saves
        // write it back unchanged until a configuration is set, so a setting this
        // version cannot read is never replaced by an empty one.
        sturdel::Atomic<std::optional<std::vector<std::uint8_t>>> unreadableConfiguration { std::nullopt, lock() };
    };

    sturdel::Atomic<platform::reactive::DisposablePtr> m_harkline;
    const platform::reactive::DateSchedulerPtr m_autosaveScheduler;
    const std::shared_ptr<platform::foundation::SerialQueue> m_transcodeQueue;
    State m_synchronized;
};

// The application's document controller: no recent documents.
class DocumentController final : public platform::foundation::DocumentController {
public:
    // Becomes the shared controller when there is none; opens `Document`s.
    static std::shared_ptr<DocumentController> make();
    std::size_t maximumRecentDocumentCount() const override { return 0; }

private:
    DocumentController() = default;
};

}
