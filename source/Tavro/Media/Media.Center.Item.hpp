#pragma once

#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Media/Media.Format.hpp"
#include "Tavro/Media/Media.Task.Export.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Internal/Progression.Composite.hpp"
#include "Internal/Task.Progression.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Store/ObjectID.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"

#include <atomic>
#include <QObject>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {
class Provider;
class URLProvider;
}
namespace persist {
class Media;
}
namespace platform::graphics {
class MultiImage;
}

namespace tavro {

class Document;
class MediaProcessTask;

// One entry of the library: what the list shows of it (file name, thumbnail, duration,
// size of its export, progress), its stored entity once there is one, the errors that
// struck it and the work running for it. Its state is derived from those, never set.
//
// Any thread. Every field lives in one record under one non-recursive lock; signals
// go out after it is released, on the thread that made the change, once per
// assignment (also of an equal value). The stored entity is a main-context object:
// its attributes are read and written on the main thread only.
class MediaCenter::Item final : public sturdel::Identifiable,
                                public MediaExportTaskDelegate,
                                public std::enable_shared_from_this<MediaCenter::Item> {
    // Only the makers below can make one: `make_shared` needs a public constructor.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    using Format = MediaFormat;
    using MediaPtr = std::shared_ptr<persist::Media>;
    using ImagePtr = std::shared_ptr<platform::graphics::MultiImage>;
    using TaskProgressionPtr = std::shared_ptr<internal::TaskProgression>;
    using Errors = std::vector<std::exception_ptr>;

    enum class Status { unknown, processing, ready, exporting, errored };

    class State {
    public:
        enum class Case { unknown, processing, ready, transcoding, errored };

        static State unknown() { return State(Case::unknown); }
        static State processing(TaskProgressionPtr progression);
        static State ready(MediaPtr media);
        static State transcoding(TaskProgressionPtr progression);
        static State errored(Errors reasons);

        Case value() const { return m_case; }
        Status status() const;
        // The payloads; empty for the other cases.
        const TaskProgressionPtr& progression() const { return m_progression; }
        const MediaPtr& media() const { return m_media; }
        const Errors& reasons() const { return m_reasons; }

        // By status: payloads are not compared.
        friend bool operator==(const State& state, Status status) { return state.status() == status; }
        std::string description() const;

    private:
        explicit State(Case value) : m_case(value) { }
        Case m_case;
        TaskProgressionPtr m_progression;
        MediaPtr m_media;
        Errors m_reasons;
    };

    // Written in its default form: the case and its payload, "cannotRename(reason:
    // fileAlreadyExists(url: /x))".
    class Error final : public sturdel::Error {
    public:
        enum class Kind {
            cannotSaveDocument,
            cannotSaveMedia,
            cannotRename,
            cannotImport,
            fileAlreadyExists,
            processTaskFailure,
            exportTaskFailure,
            unsupportedProvider,
            missingFilename,
            missingImage,
            missingDocumentComposition,
            missingDocumentURL,
            missingOutputURL,
            missingWriterOutput,
            unavailableOutputDirectory,
            cannotOpenDocument,
            // A new file name that is not one path component.
            invalidFilename,
        };

        static Error cannotSaveDocument(std::exception_ptr reason) { return Error(Kind::cannotSaveDocument, reason); }
        static Error cannotSaveMedia(std::exception_ptr reason) { return Error(Kind::cannotSaveMedia, reason); }
        static Error cannotRename(std::exception_ptr reason) { return Error(Kind::cannotRename, reason); }
        static Error cannotImport(std::exception_ptr reason) { return Error(Kind::cannotImport, reason); }
        static Error fileAlreadyExists(std::filesystem::path url);
        static Error processTaskFailure(std::exception_ptr reason) { return Error(Kind::processTaskFailure, reason); }
        static Error exportTaskFailure(std::exception_ptr reason) { return Error(Kind::exportTaskFailure, reason); }
        static Error invalidFilename(std::string name);
        static Error make(Kind kind) { return Error(kind); }

        Kind kind() const { return m_kind; }
        const std::exception_ptr& reason() const { return m_reason; }
        const std::filesystem::path& url() const { return m_url; }
        const std::string& name() const { return m_name; }
        // The error inside `reason`, when it is an item error.
        const Error* innerError() const;

        static std::string_view caseName(Kind kind);
        std::string description() const override;
        std::string domain() const override { return "Tavro.MediaCenter.Item.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        explicit Error(Kind kind, std::exception_ptr reason = nullptr) : m_kind(kind), m_reason(std::move(reason)) { }
        Kind m_kind;
        std::exception_ptr m_reason;
        std::filesystem::path m_url;
        std::string m_name;
    };

    // The item's running work: the processing task's progression (weight 1) and a
    // container (weight 25) of the export tasks' progressions. The container never
    // ends while empty, so the whole ends only after the first export.
    class Progression final : public internal::CompositeProgression {
    public:
        static std::shared_ptr<Progression> make(TaskProgressionPtr process, TaskProgressionPtr exportProgression);

        const std::shared_ptr<internal::CompositeProgression>& container() const { return m_container; }
        // The first task progression among the children; setting the same object does nothing.
        TaskProgressionPtr process() const;
        void setProcess(TaskProgressionPtr process);
        // The first task progression in the container.
        TaskProgressionPtr exportProgression() const;
        void setExportProgression(TaskProgressionPtr exportProgression);

    private:
        Progression() = default;
        std::shared_ptr<internal::CompositeProgression> m_container;
    };

    template<typename Value>
    using Property = bindle::PropertyProxy<Item, Value>;

    // A new item named `filename` (none: the current time, through `center`'s default
    // names) with a thumbnail; a URL provider starts processing at once, any other one
    // makes the item fail with `unsupportedProvider`.
    static std::shared_ptr<Item> make(std::optional<std::string> filename, ImagePtr image, std::shared_ptr<media::Provider> provider,
        std::shared_ptr<MediaCenter> center = nullptr);
    // A stored item, ready. Main thread. Its thumbnail is read on the first ask.
    static std::shared_ptr<Item> make(MediaPtr model, std::shared_ptr<MediaCenter> center = nullptr);
    // A failed item, named.
    static std::shared_ptr<Item> make(std::string filename, Error error, std::shared_ptr<MediaCenter> center = nullptr);
    ~Item() override;
    Item(ConstructionKey, std::shared_ptr<MediaCenter> center);

    State state() const { return m_synchronized.state.get(); }
    Errors errors() const { return m_synchronized.errors.get(); }
    void setErrors(Errors errors);
    // The thumbnail; a stored one is read from the store on the first ask (any thread).
    ImagePtr image() const;
    void setImage(ImagePtr image);
    // Whether there is a thumbnail, without reading a stored one.
    bool hasImage() const;
    std::optional<std::string> filename() const { return m_synchronized.filename.get(); }
    void setFilename(std::optional<std::string> filename);
    MediaPtr model() const { return m_synchronized.model.get(); }
    void setModel(MediaPtr model);
    std::optional<platform::store::ObjectID> modelID() const;
    std::shared_ptr<Progression> progression() const { return m_synchronized.progression.get(); }
    void setProgression(std::shared_ptr<Progression> progression);
    std::optional<double> progress() const { return m_synchronized.progress.get(); }
    std::optional<double> duration() const { return m_synchronized.duration.get(); }
    void setDuration(std::optional<double> duration);
    std::optional<std::int64_t> fileSize() const { return m_synchronized.fileSize.get(); }
    void setFileSize(std::optional<std::int64_t> fileSize);

    // The stored package's location; none without entity or location.
    std::optional<std::filesystem::path> documentURL() const;
    std::optional<std::filesystem::path> exportURL() const;
    // The shared document controller's open document of the entity's package, when it
    // is the application's document. Opens nothing.
    std::shared_ptr<Document> document() const;

    // Derives the state from the errors, the running work and the entity, stores it and
    // sends it (unless a newer derivation has been stored meanwhile).
    void updateState();
    // Records the error, stops watching the running work (not cancelling it) and logs
    // "Media center item has failed with error: …".
    void fail(std::exception_ptr error);
    void fail(const Error& error) { fail(std::make_exception_ptr(error)); }

    std::shared_ptr<Property<State>> reactiveState();
    std::shared_ptr<Property<ImagePtr>> reactiveImage();
    std::shared_ptr<Property<std::optional<std::string>>> reactiveFilename();
    std::shared_ptr<Property<std::optional<double>>> reactiveProgress();
    std::shared_ptr<Property<std::optional<double>>> reactiveDuration();
    std::shared_ptr<Property<std::optional<std::int64_t>>> reactiveFileSize();

    // Export delegate.
    std::filesystem::path url(const MediaExportTask& task) override;
    void mediaExportTask(const MediaExportTask& task, const std::shared_ptr<persist::Document>& document) override;

    // Regenerates the thumbnail from the item's document.
    void updateImage();
    // The thumbnail from `document`'s first frame, filled to 256 × 256, stored.
    void updateImage(const std::shared_ptr<persist::Document>& document);

    // Renames the item together with its export in the output folder. Main thread.
    // Throws an item `Error`; only a failed store write makes the item fail (the file
    // and the name then go back).
    void rename(const std::string& newName);

    using DocumentCompletion = std::function<void(std::shared_ptr<Document>, std::exception_ptr)>;
    // The item's document: an open one at once (on the main thread), else opened by
    // the shared controller (with its windows when `display`). Lookups and the open
    // happen on the main thread; the completion comes there. A document opened without
    // display is taken out of the controller's list again.
    void document(bool display, DocumentCompletion completion);
    // Each start runs `document(display, …)`, then sends the document and completes,
    // or fails with the error. Holds the item weakly.
    MediaExportTask::DocumentProducer reactiveDocument(bool display = false);
    // Opens the document with its editor. Main thread.
    void openEditor(QObject* sender = nullptr);
    // Clears the errors; an item left with nothing to show leaves the center. Main thread.
    void dismissErrors(QObject* sender = nullptr);

    using ExportCompletion = std::function<void(std::shared_ptr<internal::Progression>, std::exception_ptr)>;
    // Exports the document into the output folder under the item's name with the
    // format's extension. Main thread: the folder chooser may run, over the sender's
    // window.
    void createExport(QObject* sender, Format format, ExportCompletion completion = {});
    // Starts an export task of `document` to `url`; returns its progression.
    TaskProgressionPtr startExport(MediaExportTask::DocumentProducer document, Format format, std::filesystem::path url);

    // Starts processing the provider's movie; returns the processing task's progression.
    TaskProgressionPtr process(const std::shared_ptr<media::URLProvider>& provider);

    // Whether the movie of a processing whose package or stored entity could not be
    // saved is kept for another try: a failed save never deletes it, the item shows
    // the failure and tries again by itself (after a busy store, a full disk …).
    bool canRetryProcessing() const;
    // Tries that save again now (a try already running is left to end). Main thread.
    void retryProcessing();
    // The kept movie goes with the item: a removed item is not made again. Any thread.
    void discardPendingProcessing();

    const std::weak_ptr<MediaCenter>& center() const { return m_center; }

private:
    struct Harkline {
        bindle::AutodisposablePtr process;
        bindle::AutodisposablePtr exportWatch;
        bindle::AutodisposablePtr progression;
    };

    std::shared_ptr<MediaCenter> centerOrDefault() const;
    void finishProcessing(const TaskProgressionPtr& progression);
    void finishExporting(const TaskProgressionPtr& progression);
    // Watches `progression` until it ends, then runs `finish` with it on this item,
    // unless `handled` was already set.
    bindle::AutodisposablePtr watchEnd(const TaskProgressionPtr& progression, const std::shared_ptr<std::atomic<bool>>& handled,
        void (Item::*finish)(const TaskProgressionPtr&));
    // The center's store-write hook, none without a center or hook.
    std::function<std::exception_ptr(std::string_view)> storeWriteHook() const;
    // The center's rename, none without a center or hook.
    exportFile::Rename renameHook() const;
    // Where the center queues its items' tasks; the shared queue without a center.
    MediaTaskQueueing taskQueueing() const;
    // Runs `edit` on the entity in a store transaction (ModelError cannotEdit without
    // one); the completion comes on the main thread.
    void editModel(std::string_view operation, std::function<void(persist::Media&)> edit, std::function<void(std::exception_ptr)> completion);
    // What follows a finished processing task: the package, the entity, the first GIF.
    void finishProcessed(const std::shared_ptr<MediaProcessTask>& task);
    // A failure after which the task's movie stays for another try: the error replaces
    // the one of the try before, and with `automatic` a try is scheduled.
    void keepForRetry(const std::shared_ptr<MediaProcessTask>& task, std::exception_ptr error, bool automatic);
    // A try that `generation` scheduled (none: the user's), unless a newer one has been.
    void retryProcessing(std::optional<std::uint64_t> generation);
    // The kept movie became the stored item: its failure goes.
    void endPendingProcessing();
    // Work the end of processing would otherwise wait for, started on workers with
    // processing: the thumbnail's bytes as the row stores them, and once a process
    // what the first movie opening loads.
    struct ThumbnailEncoding;
    void prepareProcessedEnd();
    State deriveState() const;
    void publishState(std::uint64_t generation, State state);
    // The stored thumbnail read by object id, on the calling thread.
    ImagePtr loadStoredImage(const platform::store::ObjectID& id) const;

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::optional<std::string>> filename { std::nullopt, lock() };
        sturdel::Atomic<ImagePtr> image { nullptr, lock() };
        sturdel::Atomic<MediaPtr> model { nullptr, lock() };
        sturdel::Atomic<std::shared_ptr<Progression>> progression { nullptr, lock() };
        sturdel::Atomic<State> state { State::unknown(), lock() };
        sturdel::Atomic<Errors> errors { {}, lock() };
        sturdel::Atomic<std::optional<double>> progress { std::nullopt, lock() };
        sturdel::Atomic<std::optional<double>> duration { std::nullopt, lock() };
        sturdel::Atomic<std::optional<std::int64_t>> fileSize { std::nullopt, lock() };
        // Beside the nine, plain fields under the same lock (read and written inside
        // `atomic` only; a cell each would hold one more reference to the lock, and a
        // library makes thousands of records at launch): the entity's id (for other
        // threads), whether a stored thumbnail may still be read, the derivation
        // count, the watches, the thumbnail's encoding started with processing and a
        // processing kept for another try.
        std::optional<platform::store::ObjectID> modelID;
        bool imagePending = false;
        std::uint64_t stateGeneration = 0;
        Harkline harkline;
        std::shared_ptr<const ThumbnailEncoding> thumbnailEncoding;
        // A processing whose movie waits for another try at its save.
        struct PendingProcessing {
            std::shared_ptr<MediaProcessTask> task;
            std::exception_ptr error;
            unsigned attempts = 0;
            std::uint64_t generation = 0;
            bool running = false;
        };
        std::optional<PendingProcessing> pendingProcessing;
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<ImagePtr>::Pipe image = platform::reactive::Signal<ImagePtr>::pipe();
        platform::reactive::Signal<std::optional<std::string>>::Pipe filename = platform::reactive::Signal<std::optional<std::string>>::pipe();
        platform::reactive::Signal<std::optional<double>>::Pipe progress = platform::reactive::Signal<std::optional<double>>::pipe();
        platform::reactive::Signal<std::optional<double>>::Pipe duration = platform::reactive::Signal<std::optional<double>>::pipe();
        platform::reactive::Signal<std::optional<std::int64_t>>::Pipe fileSize = platform::reactive::Signal<std::optional<std::int64_t>>::pipe();
    };

    // The pipes, made on the first ask for a reactive value: a library lists thousands
    // of items that nothing observes, and a send with no pipe has no one to reach.
    SignalPipe& pipes();
    template<typename Pipe, typename Value>
    void send(Pipe SignalPipe::*pipe, const Value& value)
    {
        if (SignalPipe* made = m_pipes.load(std::memory_order_acquire))
            (made->*pipe).input.send(value);
    }

    mutable Synchronized m_synchronized;
    // Owned; deleted by the destructor.
    std::atomic<SignalPipe*> m_pipes { nullptr };
    const std::weak_ptr<MediaCenter> m_center;
};

// A file URL text of the store ("file:///…") as a path; none for anything else.
std::optional<std::filesystem::path> mediaFilePath(const std::optional<std::string>& url);
std::string mediaFileURL(const std::filesystem::path& path);

}
