#include "Tavro/Media/Media.Task.Export.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Composition.Description.hpp"
#include "Tavro/Intel/Intel.hpp"
#include "Tavro/Media/Media.Task.Export.Filter.hpp"
#include "Tavro/Media/Media.Task.Export.Place.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"

#include "Internal/Log/Logger.hpp"
#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Queue.hpp"
#include "Media/Reader/AssetReader.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Media/Writer/Writer.GIF.FFmpeg.hpp"
#include "Media/Writer/Writer.Palette.hpp"
#include "Media/Writer/Writer.Session.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/StageClock.hpp"
#include "Platform/Foundation/ThreadPool.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/SignalCore.hpp"
#include "Shared/AppURL.hpp"
#include "Studio/Studio/Composition.hpp"

#include <QUuid>

#include <atomic>
#include <cmath>

#include <malloc.h>

namespace tavro {

std::string MediaExportTask::Error::description() const
{
    switch (m_kind) {
    case Kind::missingDirectory:
        return "missingDirectory(url: " + m_url.string() + ")";
    case Kind::invalidDirectory:
        return "invalidDirectory(url: " + m_url.string() + ")";
    case Kind::transcoderFailure:
        return "transcoderFailure(reason: " + media::describeError(m_reason) + ")";
    case Kind::missingDocumentComposition:
        return "missingDocumentComposition";
    case Kind::missingOutputSourceInfo:
        return "missingOutputSourceInfo";
    case Kind::missingCodec:
        return "missingCodec";
    case Kind::missingFilter:
        return "missingFilter";
    case Kind::missingDocument:
        return "missingDocument";
    }
    return "unknown";
}

void MediaExportTask::setUpWatermark(bool force, bool /* delay */, const WatermarkHandler& handler)
{
    if (!handler)
        return;
    if (force)
        handler(construct(Image::UI::watermark));
    else
        handler(std::nullopt);
}

std::shared_ptr<media::Transcoder> MediaExportTask::setUpTranscoder(std::shared_ptr<media::Reader> reader,
    std::shared_ptr<media::Writer> writer, std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity)
{
    return setUpTranscoder(std::move(reader), std::move(writer), std::move(size), pixelDensity, Preferences::general().showWatermark->get());
}

std::shared_ptr<media::Transcoder> MediaExportTask::setUpTranscoder(std::shared_ptr<media::Reader> reader,
    std::shared_ptr<media::Writer> writer, std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity, bool force)
{
    auto const pass = std::make_shared<exportFilter::Pass>(std::move(size), pixelDensity);
    WatermarkHandler const handler = [pass](std::optional<platform::ui::Image> image) { pass->deliver(std::move(image)); };
    setUpWatermark(force, true, handler);
    auto queue = media::Queue::of(platform::foundation::SerialQueue::make("MediaExportTask"));
    auto filter = [pass, force, handler](const media::SampleBufferPtr& sample) -> media::SampleBufferPtr {
        platform::foundation::StageClock::Span filtering(platform::foundation::StageClock::Stage::frameFilter);
        if (!pass->delivered())
            setUpWatermark(force, false, handler);
        return pass->process(sample);
    };
    return media::Transcoder::make(std::move(reader), std::move(writer), media::Transcoder::Mode::pull, std::move(queue), std::move(filter));
}

namespace {

namespace fs = std::filesystem;
using TState = media::Transcoder::State;


template<typename Message>
void logInfo(Message&& message)
{
    internal::Logger::defaultInstance()->logInfo(std::forward<Message>(message));
}

std::string uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

struct VideoFacts {
    platform::graphics::Size size;
    std::uint32_t pixelFormat = 0;
    double frameRate = 0;
};

// Size, pixel format and frame rate of the reader's output; none unless all three are known.
std::optional<VideoFacts> videoFacts(const media::Reader& reader)
{
    auto const info = reader.output() && reader.output()->source() ? reader.output()->source()->info() : nullptr;
    if (!info)
        return std::nullopt;
    auto const size = info->size();
    auto const pixelFormat = info->pixelFormat();
    auto const frameRate = info->frameRate();
    if (!size || !pixelFormat || !frameRate)
        return std::nullopt;
    return VideoFacts { *size, *pixelFormat, *frameRate };
}

// `passThrough`: the planar format unedited frames go to the writer in (0: none).
// With a limit, a composition faster than it is read at the limit instead: its frames
// are picked evenly, one every 1/limit s, and the animation keeps its length.
std::shared_ptr<media::AssetReader> makeReader(const studio::Composition& composition, platform::media::FourCharCode passThrough = 0,
    std::shared_ptr<platform::media::VideoCompositionSession>* made = nullptr, std::optional<std::int32_t> frameRateLimit = std::nullopt)
{
    auto const primitive = composition.primitive();
    auto const asset = primitive.asset();
    auto video = primitive.video();
    if (frameRateLimit && video) {
        auto const shortest = platform::media::MediaTime::make(1, *frameRateLimit);
        auto const duration = video->frameDuration();
        if (duration.isNumeric() && duration > platform::media::MediaTime::zero() && duration < shortest) {
            auto capped = video->mutableCopy();
            capped->setFrameDuration(shortest);
            video = capped;
        }
    }
    auto session = platform::media::VideoCompositionSession::make(asset, std::move(video));
    session->setPassThroughPixelFormat(passThrough);
    if (made)
        *made = session;
    return media::AssetReader::make(asset, std::move(session));
}

// The planar format a codec's encoder takes pictures in, which decoded pictures
// are handed to it in; 0 for codecs that take none (ProRes 4444 keeps alpha).
platform::media::FourCharCode decodedPictureFormat(const std::string& codec)
{
    if (codec == "avc1" || codec == "hvc1")
        return platform::media::kCVPixelFormatType_420YpCbCr8Planar;
    if (codec == "apcn" || codec == "apch" || codec == "apcs" || codec == "apco")
        return platform::media::kCVPixelFormatType_422YpCbCr10Planar;
    return 0;
}

media::Configuration::Size sizeRecord(double width, double height)
{
    return media::Configuration::Size::make(std::llround(width), std::llround(height));
}

std::string describe(const media::AssetWriter::Configuration& configuration)
{
    std::string text = "Configuration(size: <w:" + std::to_string(configuration.size.width) + " h:" + std::to_string(configuration.size.height)
        + ">, pixelDensity: " + (configuration.pixelDensity ? std::to_string(*configuration.pixelDensity) : std::string("nil"))
        + ", codec: " + configuration.codec.rawValue + ", fileType: " + configuration.fileType.value_or("nil") + ")";
    return text;
}

}

struct MediaExportTask::GIFPass {
    std::shared_ptr<studio::Composition> composition;
    double pixelDensity = 1;
    std::optional<persist::Setting::Resize> resize;
    media::Configuration::Size size;
    media::Configuration::Pixel pixel;
    media::Configuration::GIF gif;
    fs::path palette;
};

std::shared_ptr<MediaExportTask> MediaExportTask::make(std::weak_ptr<MediaExportTaskDelegate> delegate, DocumentProducer document,
    MediaFormat format, std::filesystem::path url)
{
    return make(std::move(delegate), std::move(document), format, std::move(url), Hooks {});
}

std::shared_ptr<MediaExportTask> MediaExportTask::make(std::weak_ptr<MediaExportTaskDelegate> delegate, DocumentProducer document,
    MediaFormat format, std::filesystem::path url, Hooks hooks)
{
    return Task::make<MediaExportTask>(std::move(delegate), std::move(document), format, std::move(url), std::move(hooks));
}

MediaExportTask::MediaExportTask(std::weak_ptr<MediaExportTaskDelegate> delegate, DocumentProducer document, MediaFormat format,
    std::filesystem::path url, Hooks hooks)
    : MediaTask(Mediator::make(), hooks.queueing)
    , m_delegate(std::move(delegate))
    , m_document(std::move(document))
    , m_format(format)
    , m_url(std::move(url))
    , m_hooks(std::move(hooks))
{
}

void MediaExportTask::start()
{
    {
        std::lock_guard guard(m_mutex);
        if (state() != State::ready)
            return;
        mediator()->start();
    }
    std::weak_ptr<MediaExportTask> weak = std::static_pointer_cast<MediaExportTask>(shared_from_this());
    queue([weak] {
        auto self = weak.lock();
        if (!self || isTerminated(self->state()))
            return;
        auto const delivered = std::make_shared<std::atomic<bool>>(false);
        self->m_document.start(platform::reactive::Handlers<std::shared_ptr<persist::Document>, std::exception_ptr> {
            .value = [weak, delivered](const std::shared_ptr<persist::Document>& document) {
                // Only the first document is exported.
                if (delivered->exchange(true))
                    return;
                auto run = [weak, document] {
                    auto task = weak.lock();
                    if (!task)
                        return;
                    try {
                        task->exportDocument(document);
                    } catch (...) {
                        task->fail(std::current_exception());
                    }
                };
                // Readers, writers and filter graphs are never set up on the main thread.
                if (platform::foundation::MainQueue::isMainThread())
                    platform::foundation::ThreadPool::shared()->post(std::move(run));
                else
                    run();
            },
            .failed = [weak](const std::exception_ptr& error) {
                if (auto task = weak.lock())
                    task->fail(error);
            },
            .completed = [weak, delivered] {
                if (delivered->load())
                    return;
                if (auto task = weak.lock())
                    task->fail(std::make_exception_ptr(Error::missingDocument()));
            },
        });
    });
}

void MediaExportTask::cancel()
{
    std::shared_ptr<media::Transcoder> transcoder;
    {
        std::lock_guard guard(m_mutex);
        if (isTerminated(state()))
            return;
        mediator()->cancel();
        transcoder = m_transcoder;
    }
    if (transcoder)
        transcoder->cancel();
}

void MediaExportTask::fail(std::exception_ptr error)
{
    std::lock_guard guard(m_mutex);
    if (!isTerminated(state()))
        mediator()->fail(std::move(error));
}

void MediaExportTask::exportDocument(const std::shared_ptr<persist::Document>& document)
{
    if (isTerminated(state()))
        return;
    auto const composition = document ? document->composition() : nullptr;
    if (!composition)
        throw Error::missingDocumentComposition();
    auto const configuration = document->configuration();
    auto const exportSettings = configuration ? configuration->exportSettings : std::nullopt;
    logInfo([&] { return "Exporting document composition: " + describe(*composition); });
    fs::path const folder = m_url.parent_path();
    std::error_code error;
    auto const status = fs::status(folder, error);
    if (!fs::exists(status))
        throw Error::missingDirectory(folder);
    if (!fs::is_directory(status))
        throw Error::invalidDirectory(folder);
    if (m_format == MediaFormat::gif)
        exportPalette(composition, exportSettings);
    else
        exportVideo(composition);
}

void MediaExportTask::exportPalette(const std::shared_ptr<studio::Composition>& composition,
    const std::optional<persist::document::Configuration::Export>& exportSettings)
{
    if (isTerminated(state()))
        return;
    GIFPass pass;
    pass.composition = composition;
    auto reader = makeReader(*composition, 0, nullptr, media::GIFWriter::maximumFrameRate);
    auto const facts = videoFacts(*reader);
    if (!facts)
        throw Error::missingOutputSourceInfo();
    pass.pixelDensity = composition->size().pixelDensity;
    pass.resize = exportSettings ? exportSettings->size : std::nullopt;
    petrin::Size canvas { facts->size.width, facts->size.height };
    if (pass.resize) {
        if (auto const layout = exportFilter::layout(*pass.resize, canvas, pass.pixelDensity))
            canvas = layout->canvas;
    }
    pass.size = sizeRecord(canvas.width, canvas.height);
    pass.pixel = media::Configuration::Pixel::make(media::pixelFormat(facts->pixelFormat));
    pass.gif = exportSettings && exportSettings->gif ? sanitizedGIFConfiguration(*exportSettings->gif, "the item's export settings")
                                                     : makeGIFConfiguration(internal::Preferences::shared());
    fs::path const folder = shared::AppURL::temporary() / "Palette";
    fs::create_directories(folder);
    pass.palette = folder / (uuidText() + ".png");
    media::PaletteWriter::Configuration const configuration { pass.size, pass.pixel, pass.gif.palette.colorCount };
    logInfo([&] { return "Setting up palette transcoder with configuration: " + configuration.description(); });
    auto writer = media::PaletteWriter::make(pass.palette, configuration);
    auto transcoder = setUpTranscoder(std::move(reader), std::move(writer), pass.resize, pass.pixelDensity);
    run(transcoder, "Palette", 0, 3.0 / 5.0, [pass](MediaExportTask& task, TState state, const std::shared_ptr<media::Transcoder>& ended) {
        task.endPalette(state, ended, pass);
    });
}

void MediaExportTask::exportGIF(const GIFPass& pass)
{
    if (isTerminated(state()))
        return;
    auto reader = makeReader(*pass.composition, 0, nullptr, media::GIFWriter::maximumFrameRate);
    media::GIFWriter::Configuration const configuration { pass.size, pass.pixel, pass.gif };
    logInfo([&] { return "Setting up GIF transcoder with configuration: " + configuration.description(); });
    fs::path const folder = shared::AppURL::temporary() / "GIF";
    fs::create_directories(folder);
    fs::path const gif = folder / (pass.palette.stem().string() + ".gif");
    auto writer = media::FFmpegGIFWriter::make(gif, pass.palette, configuration);
    auto transcoder = setUpTranscoder(std::move(reader), std::move(writer), pass.resize, pass.pixelDensity);
    fs::path const palette = pass.palette;
    run(transcoder, "GIF", 3.0 / 5.0, 2.0 / 5.0, [palette, gif](MediaExportTask& task, TState state, const std::shared_ptr<media::Transcoder>& ended) {
        task.endGIF(state, ended, palette, gif);
    });
}

void MediaExportTask::exportVideo(const std::shared_ptr<studio::Composition>& composition)
{
    if (isTerminated(state()))
        return;
    auto const codec = m_format.codec();
    // Decided once: frames that carry the badge are drawn, so only a movie without
    // it writes unedited frames as they were decoded.
    bool const watermark = Preferences::general().showWatermark->get();
    auto const passThrough = codec && !watermark && m_hooks.decodedPicturesAllowed ? decodedPictureFormat(*codec) : 0;
    std::shared_ptr<platform::media::VideoCompositionSession> session;
    auto reader = makeReader(*composition, passThrough, &session);
    auto const facts = videoFacts(*reader);
    if (!facts)
        throw Error::missingOutputSourceInfo();
    if (!codec)
        throw Error::missingCodec();
    media::AssetWriter::Configuration const configuration { sizeRecord(facts->size.width, facts->size.height), std::nullopt,
        media::AssetWriter::CodecType { *codec }, m_format.fileType() };
    logInfo([&] { return "Setting up video transcoder with configuration: " + describe(configuration); });
    // Asked here too, so a delegate that cannot answer fails the export before it writes.
    destination();
    fs::path const folder = shared::AppURL::temporary() / "video";
    fs::create_directories(folder);
    // A name of its own: two exports of one item never share a half-written file.
    fs::path const movie = folder / (uuidText() + "." + std::string(m_format.fileExtension()));
    auto writer = media::AssetWriter::make(movie, configuration);
    auto transcoder = setUpTranscoder(std::move(reader), std::move(writer), std::nullopt, std::nullopt, watermark);
    std::weak_ptr<platform::media::VideoCompositionSession> weakSession = session;
    session.reset();
    run(transcoder, "Video", 0, 1, [movie, weakSession](MediaExportTask& task, TState state, const std::shared_ptr<media::Transcoder>& ended) {
        if (auto const read = weakSession.lock()) {
            task.m_passedThroughFrames = read->passedThroughFrameCount();
            task.m_drawnFrames = read->drawnFrameCount();
        }
        logInfo([&] {
            return "Video frames written as decoded: " + std::to_string(task.m_passedThroughFrames.load())
                + ", drawn: " + std::to_string(task.m_drawnFrames.load());
        });
        task.endVideo(state, ended, movie);
    });
}

void MediaExportTask::run(const std::shared_ptr<media::Transcoder>& transcoder, std::string passName, double progressBase,
    double progressScale, PassEnd end)
{
    std::weak_ptr<MediaExportTask> weakTask = std::static_pointer_cast<MediaExportTask>(shared_from_this());
    std::weak_ptr<media::Transcoder> weakTranscoder = transcoder;
    auto const ended = std::make_shared<std::atomic<bool>>(false);
    auto observations = platform::reactive::CompositeDisposable::make();
    observations->add(transcoder->reactiveState()->signal().observe(platform::reactive::Handlers<TState, platform::reactive::NoError> {
        .value = [weakTask, weakTranscoder, end, passName, ended, passEnd = m_hooks.passEnd](const TState& state) {
            if (!media::Transcoder::isTerminated(state) || ended->exchange(true))
                return;
            if (passEnd)
                passEnd();
            logInfo([&] { return passName + " transcoder did terminate with state: " + std::string(media::Transcoder::name(state)); });
            logInfo([] { return IntelCenter::defaultInstance()->report(std::nullopt); });
            auto transcoder = weakTranscoder.lock();
            auto task = weakTask.lock();
            // These holds may be the last ones: the task's release drops its transcoders,
            // whose ends cancel under their own locks. Let go only once out of every
            // delivery, never while the delivering signal holds its lock.
            platform::reactive::afterDeliveries([task, transcoder] { });
            if (task)
                end(*task, state, transcoder);
        },
    }));
    observations->add(transcoder->reactiveProgress()->signal().observe(platform::reactive::Handlers<double, platform::reactive::NoError> {
        .value = [weakTask, progressBase, progressScale](const double& progress) {
            auto task = weakTask.lock();
            if (!task)
                return;
            // Without the task's mutex: it is held while the task reports its end, and
            // this runs inside the transcoder's report.
            if (!isTerminated(task->state()))
                task->mediator()->progress(progressBase + progress * progressScale);
        },
    }));
    {
        std::lock_guard guard(m_mutex);
        m_transcoder = transcoder;
        m_harkline = bindle::autodispose(observations);
    }
    if (m_hooks.passStart)
        m_hooks.passStart(transcoder);
    transcoder->start();
    // A cancel that came while the pass was being set up did not see this transcoder.
    if (isTerminated(state()))
        transcoder->cancel();
}

std::shared_ptr<media::Transcoder> MediaExportTask::clearPass(bool keep)
{
    bindle::AutodisposablePtr harkline;
    std::shared_ptr<media::Transcoder> transcoder;
    {
        std::lock_guard guard(m_mutex);
        transcoder = std::move(m_transcoder);
        m_transcoder = nullptr;
        if (keep && transcoder)
            m_endedTranscoders.push_back(std::move(transcoder));
        harkline = std::move(m_harkline);
    }
    // Ends the subscriptions away from the report that is running them.
    if (harkline)
        platform::foundation::ThreadPool::shared()->post([harkline = std::move(harkline)] { });
    return transcoder;
}

void MediaExportTask::endCancelled(const fs::path& temporary)
{
    removeQuietly(temporary);
    std::lock_guard guard(m_mutex);
    if (!isTerminated(state()))
        mediator()->cancel();
}

void MediaExportTask::endPalette(TState state, const std::shared_ptr<media::Transcoder>& transcoder, const GIFPass& pass)
{
    if (state == TState::finished) {
        // The palette pass's reader and writer, with their pictures and colour tables,
        // go before the GIF pass makes its own, so the two passes' memory does not add up.
        auto self = std::static_pointer_cast<MediaExportTask>(shared_from_this());
        afterRelease(clearPass(false), [self, pass] { self->startGIF(pass); });
        return;
    }
    clearPass();
    switch (state) {
    case TState::cancelled:
        endCancelled(pass.palette);
        break;
    case TState::failed:
        removeQuietly(pass.palette);
        fail(std::make_exception_ptr(Error::transcoderFailure(transcoder ? transcoder->error() : nullptr)));
        break;
    default:
        break;
    }
}

void MediaExportTask::startGIF(const GIFPass& pass)
{
    try {
        exportGIF(pass);
    } catch (...) {
        removeQuietly(pass.palette);
        fail(std::current_exception());
    }
    // Ended meanwhile: no GIF pass started, and its palette goes.
    if (isTerminated(state())) {
        std::lock_guard guard(m_mutex);
        if (!m_transcoder)
            removeQuietly(pass.palette);
    }
}

void MediaExportTask::afterRelease(std::shared_ptr<media::Transcoder> ended, std::function<void()> next)
{
    auto run = [next = std::move(next)] {
        platform::foundation::ThreadPool::shared()->post([next] {
            // The allocator keeps what the pass's threads freed for them to use again;
            // the next step has threads of its own, and an ended export needs none of it.
            ::malloc_trim(0);
            next();
        });
    };
    if (!ended || !ended->writer()) {
        run();
        return;
    }
    // Runs inside the writer's destructor: only posts.
    ended->writer()->lifetime()->observeEnded(std::move(run));
    platform::reactive::afterDeliveries([ended = std::move(ended)]() mutable { ended.reset(); });
}

void MediaExportTask::endGIF(TState state, const std::shared_ptr<media::Transcoder>& transcoder, const fs::path& palette,
    const fs::path& gif)
{
    if (state == TState::finished) {
        // The GIF is placed once the pass's memory is free, so the export ends
        // holding none of it.
        auto self = std::static_pointer_cast<MediaExportTask>(shared_from_this());
        afterRelease(clearPass(false), [self, palette, gif] {
            removeQuietly(palette);
            self->endOutput(TState::finished, nullptr, gif, false);
        });
        return;
    }
    clearPass();
    removeQuietly(palette);
    endOutput(state, transcoder, gif, false);
}

void MediaExportTask::endVideo(TState state, const std::shared_ptr<media::Transcoder>& transcoder, const fs::path& movie)
{
    clearPass();
    endOutput(state, transcoder, movie, true);
}

void MediaExportTask::endOutput(TState state, const std::shared_ptr<media::Transcoder>& transcoder, const fs::path& output, bool movie)
{
    switch (state) {
    case TState::finished:
        finish(output, movie);
        break;
    case TState::cancelled:
        endCancelled(output);
        break;
    case TState::failed:
        removeQuietly(output);
        fail(std::make_exception_ptr(Error::transcoderFailure(transcoder ? transcoder->error() : nullptr)));
        break;
    default:
        break;
    }
}

fs::path MediaExportTask::destination()
{
    if (auto delegate = m_delegate.lock())
        return delegate->url(*this);
    return m_url;
}

void MediaExportTask::finish(const fs::path& temporary, bool movie)
{
    std::lock_guard guard(m_mutex);
    if (isTerminated(state())) {
        removeQuietly(temporary);
        return;
    }
    try {
        fs::path target = destination();
        std::string const extension = "." + std::string(m_format.fileExtension());
        if (movie && target.extension() != extension)
            target.replace_extension(extension);
        if (target.has_parent_path())
            fs::create_directories(target.parent_path());
        exportFile::place(temporary, target, m_hooks.rename);
        mediator()->finish();
    } catch (...) {
        removeQuietly(temporary);
        mediator()->fail(std::current_exception());
    }
}

}
