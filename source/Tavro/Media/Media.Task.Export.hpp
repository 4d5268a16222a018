#pragma once

#include "Tavro/Media/Media.Format.hpp"
#include "Tavro/Media/Media.Task.Export.Place.hpp"
#include "Tavro/Media/Media.Task.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Persist/Document/Configuration.hpp"
#include "Persist/Document/Document.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Platform/Reactive/SignalProducer.hpp"
#include "Platform/UI/Image.hpp"
#include "Sturdel/Error.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Media/Transcoder/Transcoder.hpp"

namespace studio {
class Composition;
}

namespace tavro {

class MediaExportTask;

// Where an export's finished file goes. Held weakly by the task.
class MediaExportTaskDelegate {
public:
    virtual ~MediaExportTaskDelegate() = default;
    // The file to place the export at; may throw, which fails the task.
    virtual std::filesystem::path url(const MediaExportTask& task) = 0;
    // Not called by the task.
    virtual void mediaExportTask(const MediaExportTask& task, const std::shared_ptr<persist::Document>& document) = 0;
};

// Writes a library document's composition to a file: an animated GIF in two passes (a
// palette from every frame, then every frame encoded against it through FFmpeg), or an
// MP4 (H.264) or MOV (ProRes 422) in one pass through the movie writer; the frames are
// resized (GIF only) and watermarked by the export's frame filter. Each pass writes
// under the application's temporary folder; the finished file then replaces the
// destination in one step. A cancelled or failed pass removes its temporary output.
//
// Any thread. The running pass's transcoder and its subscriptions, and every end
// transition, are kept under the task's mutex, so a pass that ends just as the task is
// cancelled places nothing and reports nothing.
class MediaExportTask final : public MediaTask {
public:
    // Printed in its default form: the case name and its value.
    class Error final : public sturdel::Error {
    public:
        enum class Kind {
            missingDirectory,
            invalidDirectory,
            transcoderFailure,
            missingDocumentComposition,
            missingOutputSourceInfo,
            missingCodec,
            missingFilter,
            missingDocument,
        };

        // Nothing exists at the export's folder.
        static Error missingDirectory(std::filesystem::path url) { return Error(Kind::missingDirectory, std::move(url)); }
        // Something that is not a folder is there.
        static Error invalidDirectory(std::filesystem::path url) { return Error(Kind::invalidDirectory, std::move(url)); }
        // A pass's transcoder failed, with its error when it gave one.
        static Error transcoderFailure(std::exception_ptr reason) { return Error(Kind::transcoderFailure, {}, std::move(reason)); }
        static Error missingDocumentComposition() { return Error(Kind::missingDocumentComposition); }
        static Error missingOutputSourceInfo() { return Error(Kind::missingOutputSourceInfo); }
        static Error missingCodec() { return Error(Kind::missingCodec); }
        static Error missingFilter() { return Error(Kind::missingFilter); }
        static Error missingDocument() { return Error(Kind::missingDocument); }

        Kind kind() const { return m_kind; }
        const std::filesystem::path& url() const { return m_url; }
        const std::exception_ptr& reason() const { return m_reason; }

        std::string description() const override;
        std::string domain() const override { return "Tavro.MediaExportTask.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        explicit Error(Kind kind, std::filesystem::path url = {}, std::exception_ptr reason = nullptr)
            : m_kind(kind)
            , m_url(std::move(url))
            , m_reason(std::move(reason))
        {
        }

        Kind m_kind;
        std::filesystem::path m_url;
        std::exception_ptr m_reason;
    };

    // Delivers the document to export; only its first delivery counts, and completing
    // without one fails the task with `missingDocument`.
    using DocumentProducer = platform::reactive::SignalProducer<std::shared_ptr<persist::Document>, std::exception_ptr>;

    // What a test may hand an export; the defaults are what the application runs with.
    struct Hooks {
        // Runs on the pass's thread when a pass's transcoder has ended, before the task
        // looks at it.
        std::function<void()> passEnd;
        // Whether a movie export may write unedited frames as their decoded pictures;
        // off, every frame is drawn and converted.
        bool decodedPicturesAllowed = true;
        // The first move of the finished file to its destination (null: rename(2)).
        exportFile::Rename rename;
        // Where the export's passes are queued.
        MediaTaskQueueing queueing;
        // Runs on the pass's thread with each pass's transcoder once it is set up, just
        // before it starts.
        std::function<void(const std::shared_ptr<media::Transcoder>&)> passStart = nullptr;
    };

    // Ready; `start()` begins. `url` is the destination when the delegate gives none.
    static std::shared_ptr<MediaExportTask> make(std::weak_ptr<MediaExportTaskDelegate> delegate, DocumentProducer document,
        MediaFormat format, std::filesystem::path url);
    static std::shared_ptr<MediaExportTask> make(std::weak_ptr<MediaExportTaskDelegate> delegate, DocumentProducer document,
        MediaFormat format, std::filesystem::path url, Hooks hooks);

    std::string typeDescription() const override { return "Tavro.MediaExportTask"; }
    MediaFormat format() const { return m_format; }
    const std::filesystem::path& url() const { return m_url; }

    // Once, when ready: running at once, then the document is asked for on the shared
    // media-task queue; the first one delivered is exported.
    void start() override;
    // Unless ended: cancelled at once, then the running pass's transcoder is cancelled.
    void cancel() override;


    // Frames of the movie pass written as their decoded pictures, and drawn ones;
    // known once the pass has ended (logged then too).
    std::int64_t passedThroughFrameCount() const { return m_passedThroughFrames.load(); }
    std::int64_t drawnFrameCount() const { return m_drawnFrames.load(); }

    using WatermarkHandler = std::function<void(std::optional<platform::ui::Image>)>;

    // A new pull-mode transcoder of one pass, not started, on a serial queue of its own
    // ("MediaExportTask") where its filter resizes the frames to `size`'s layout (none:
    // a movie, frames keep their size) and lays the watermark badge over them when
    // "General.ShowWatermark" is on now. `pixelDensity` is the frames' (none: 1).
    static std::shared_ptr<media::Transcoder> setUpTranscoder(std::shared_ptr<media::Reader> reader,
        std::shared_ptr<media::Writer> writer, std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity);

    // Hands the watermark to `handler` on the calling thread: the image when `force`,
    // else none. `delay` changes nothing of what is handed over.
    static void setUpWatermark(bool force, bool delay, const WatermarkHandler& handler);

private:
    friend class internal::Task;
    enum class Pass { palette, gif, video };

    // `setUpTranscoder` with the watermark decided by the caller.
    static std::shared_ptr<media::Transcoder> setUpTranscoder(std::shared_ptr<media::Reader> reader,
        std::shared_ptr<media::Writer> writer, std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity,
        bool watermark);

    MediaExportTask(std::weak_ptr<MediaExportTaskDelegate> delegate, DocumentProducer document, MediaFormat format, std::filesystem::path url,
        Hooks hooks);

    struct GIFPass;
    void exportDocument(const std::shared_ptr<persist::Document>& document);
    void exportPalette(const std::shared_ptr<studio::Composition>& composition,
        const std::optional<persist::document::Configuration::Export>& exportSettings);
    void exportGIF(const GIFPass& pass);
    void exportVideo(const std::shared_ptr<studio::Composition>& composition);
    // Keeps the pass's transcoder with its state and progress subscriptions, then starts it.
    using PassEnd = std::function<void(MediaExportTask&, media::Transcoder::State, const std::shared_ptr<media::Transcoder>&)>;
    void run(const std::shared_ptr<media::Transcoder>& transcoder, std::string passName, double progressBase, double progressScale,
        PassEnd end);
    void endPalette(media::Transcoder::State state, const std::shared_ptr<media::Transcoder>& transcoder, const GIFPass& pass);
    void endGIF(media::Transcoder::State state, const std::shared_ptr<media::Transcoder>& transcoder,
        const std::filesystem::path& palette, const std::filesystem::path& gif);
    void endVideo(media::Transcoder::State state, const std::shared_ptr<media::Transcoder>& transcoder,
        const std::filesystem::path& movie);
    // The end of a pass that wrote the export's file: placed, or removed.
    void endOutput(media::Transcoder::State state, const std::shared_ptr<media::Transcoder>& transcoder,
        const std::filesystem::path& output, bool movie);
    // After a pass's end: its transcoder gone, its temporary output removed.
    void endCancelled(const std::filesystem::path& temporary);
    // Clears the pass's transcoder and subscriptions, the subscriptions released away
    // from its thread. The transcoder is kept with the task, or handed back to be let
    // go of by the caller, once out of its reports.
    std::shared_ptr<media::Transcoder> clearPass(bool keep = true);
    // Lets go of a finished pass's transcoder once out of its reports, and runs
    // `next` on the shared pool when the pass's writer is gone: the writer's end
    // report still holds it, and what the pass holds (decoders, pictures, filter
    // graphs) goes with the writer and its transcoder.
    static void afterRelease(std::shared_ptr<media::Transcoder> ended, std::function<void()> next);
    // The GIF pass after a finished palette pass: its set-up's error fails the task;
    // the palette goes when no GIF pass runs.
    void startGIF(const GIFPass& pass);
    std::filesystem::path destination();
    // Under the mutex, unless the task has ended: places `temporary` at the destination
    // (with the format's extension for a movie) and reports finished, or reports the
    // failure. `temporary` is gone afterwards in every case.
    void finish(const std::filesystem::path& temporary, bool movie);
    // Reports a failure unless the task has ended.
    void fail(std::exception_ptr error);

    std::recursive_mutex m_mutex;
    std::atomic<std::int64_t> m_passedThroughFrames { 0 };
    std::atomic<std::int64_t> m_drawnFrames { 0 };
    bindle::AutodisposablePtr m_harkline;
    std::shared_ptr<media::Transcoder> m_transcoder;
    // Ended passes' transcoders, kept until the task goes: the transcoder's own end
    // observers may still hold it on its ends' threads, where its last release would
    // run its destructor inside their reports. A finished GIF export's passes are not
    // kept: each is let go of once out of its reports (`afterRelease`).
    std::vector<std::shared_ptr<media::Transcoder>> m_endedTranscoders;
    const std::weak_ptr<MediaExportTaskDelegate> m_delegate;
    const DocumentProducer m_document;
    const MediaFormat m_format;
    const std::filesystem::path m_url;
    const Hooks m_hooks;
};

}
