#include "Tavro/Media/Media.Center.Item.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Task.Process.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Extension/Path.hpp"
#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Petrin/Foundation/FileManager.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"
#include "Platform/Graphics/ImageDestination.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/Media/InputFile.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Shared/AppURL.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Sturdel/Fatal.hpp"
#include "Persist/Model/ModelError.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;
using Item = MediaCenter::Item;

namespace {

// The package extension of the application's document type.
constexpr const char* documentExtension = "tavro";

// Removes each file or folder that exists; failures are ignored.
void cleanup(const std::vector<fs::path>& urls)
{
    for (auto& url : urls) {
        std::error_code error;
        fs::remove_all(url, error);
    }
}

// A track of the whole movie whose time runs `speedMultiplier` times as fast.
std::shared_ptr<studio::Track> makeTrack(const std::shared_ptr<studio::QuickTime>& audiovisual, double speedMultiplier)
{
    auto track = studio::Track::make(audiovisual);
    track->transform().setTime(studio::Track::Transform::Time { 1.0 / speedMultiplier });
    return track;
}

// The movie's composition at its size, at `frameRate` (none: the default), with one
// track on the main storyline.
std::shared_ptr<studio::Composition> makeComposition(std::optional<double> frameRate, std::optional<double> speedMultiplier,
    const std::shared_ptr<studio::QuickTime>& audiovisual)
{
    auto track = makeTrack(audiovisual, speedMultiplier.value_or(1.0));
    auto composition = studio::Composition::make(audiovisual->size(), frameRate, studio::Composition::Tracks { track });
    composition->setMainStoryline(composition->storyline(composition->tracks()));
    return composition;
}

// The codec shared by every video format description of the movie: the subtype's
// bytes, most significant first. None without one, or for mixed codecs.
std::optional<persist::VideoCodecType> codecOf(const platform::media::Asset& asset)
{
    std::optional<std::string> codec;
    for (auto& track : asset.tracksWithMediaType(platform::media::MediaType::video)) {
        for (auto& description : track->formatDescriptions()) {
            if (description.mediaType != platform::media::kCMMediaType_Video)
                continue;
            std::string text(4, ' ');
            for (int index = 0; index < 4; ++index)
                text[3 - index] = char((description.mediaSubType >> (8 * index)) & 0xFF);
            if (!codec)
                codec = text;
            else if (*codec != text)
                return std::nullopt;
        }
    }
    if (!codec)
        return std::nullopt;
    return persist::VideoCodecType { *codec };
}

// Package locations chosen and not yet saved, so two items never pick one name.
std::mutex reservedMutex;
std::set<fs::path> reservedLocations;

// "<stem>.<ext>" in `folder`, or "<stem> 2.<ext>" … when that is taken: another
// item's package is never written over (a failed save would then delete it).
fs::path reserveLocation(const fs::path& folder, const std::string& stem)
{
    std::lock_guard guard(reservedMutex);
    for (int number = 1;; ++number) {
        auto name = (number == 1 ? stem : stem + " " + std::to_string(number)) + "." + documentExtension;
        auto location = folder / name;
        std::error_code error;
        if (fs::symlink_status(location, error).type() != fs::file_type::not_found || reservedLocations.contains(location))
            continue;
        reservedLocations.insert(location);
        return location;
    }
}

void releaseLocation(const fs::path& location)
{
    std::lock_guard guard(reservedMutex);
    reservedLocations.erase(location);
}

// The movie source behind a document opens its decoder as it is made, and its end
// waits for that opening: a document made only to be saved ends on a background
// queue, never holding up the thread that goes on to the row and the export.
void releaseAside(std::shared_ptr<Document> document)
{
    if (!document)
        return;
    platform::foundation::globalQueue(platform::foundation::QualityOfService::background)->async([document = std::move(document)]() mutable {
        document.reset();
    });
}

}

// The thumbnail as the row stores it (TIFF), or none.
using ImageBytes = std::shared_future<std::optional<platform::store::Blob>>;

struct Item::ThumbnailEncoding {
    ImagePtr image;
    ImageBytes bytes;

    // Starts encoding `image` on a worker of the shared pool.
    static std::shared_ptr<const ThumbnailEncoding> start(ImagePtr image)
    {
        auto encoding = std::make_shared<std::promise<std::optional<platform::store::Blob>>>();
        auto made = std::make_shared<ThumbnailEncoding>(ThumbnailEncoding { image, encoding->get_future().share() });
        platform::foundation::ThreadPool::shared()->post([encoding, image = std::move(image)] {
            try {
                auto pixels = image->cgImage();
                encoding->set_value(pixels ? platform::graphics::ImageDestination::tiffData(*pixels) : std::nullopt);
            } catch (...) {
                encoding->set_exception(std::current_exception());
            }
        });
        return made;
    }
};

void Item::prepareProcessedEnd()
{
    platform::foundation::ThreadPool::shared()->post([] { platform::media::prepareInputFileOpening(); });
    auto image = this->image();
    auto encoding = image ? ThumbnailEncoding::start(std::move(image)) : nullptr;
    m_synchronized.atomic([&](Synchronized& record) { record.thumbnailEncoding = std::move(encoding); });
}

namespace {

// How long the item waits before trying a failed save again: 1 s, doubling up to 16 s,
// so a store freed or a disk emptied is noticed within a few seconds of it.
std::chrono::milliseconds retryDelay(unsigned attempts)
{
    return std::chrono::milliseconds(1000) * (1u << std::min(attempts > 0 ? attempts - 1 : 0u, 4u));
}

}

void Item::finishProcessed(const std::shared_ptr<MediaProcessTask>& task)
{
    auto name = filename();
    if (!name) {
        fail(Error::cannotSaveMedia(std::make_exception_ptr(Error::make(Error::Kind::missingFilename))));
        return;
    }
    auto thumbnail = image();
    if (!thumbnail) {
        fail(Error::cannotSaveMedia(std::make_exception_ptr(Error::make(Error::Kind::missingImage))));
        return;
    }
    auto movie = task->url();
    // From here on the movie is the only copy of the recording: every failure keeps it.
    // Never a folder chooser here: this runs where the task ended.
    auto directory = Preferences::general().outputDirectory(true, false, nullptr);
    if (!directory) {
        keepForRetry(task, std::make_exception_ptr(Error::make(Error::Kind::unavailableOutputDirectory)), false);
        return;
    }
    auto exportURL = *directory / *name;
    auto compositions = shared::AppURL::composition();
    if (!petrin::FileManager::fileExists(movie)) {
        endPendingProcessing();
        fail(Error::make(Error::Kind::missingWriterOutput));
        return;
    }
    try {
        petrin::FileManager::assureDirectory(*directory);
    } catch (...) {
        keepForRetry(task, std::make_exception_ptr(Error::cannotSaveMedia(std::current_exception())), true);
        return;
    }
    try {
        petrin::FileManager::assureDirectory(compositions);
    } catch (...) {
        keepForRetry(task, std::make_exception_ptr(Error::cannotSaveDocument(std::current_exception())), true);
        return;
    }

    // The bytes encoded since processing started, unless the item shows another image now.
    auto started = m_synchronized.atomic([](Synchronized& record) { return std::exchange(record.thumbnailEncoding, nullptr); });
    ImageBytes imageBytes = (started && started->image == thumbnail ? started : ThumbnailEncoding::start(thumbnail))->bytes;

    std::shared_ptr<Document> document;
    std::optional<persist::VideoCodecType> codec;
    double duration = 0;
    try {
        auto audiovisual = studio::QuickTime::make(movie);
        auto& exportPreferences = Preferences::exportGroup();
        // A rate or speed no composition can have would fail this item every time.
        auto const frameRate = sanitizedSetting(exportPreferences.frameRate->get(), 1, 1000, exportPreferences.frameRate->defaultValue(),
            "GIF setting from the preferences: frame rate");
        auto const speedMultiplier = sanitizedSetting(exportPreferences.speedMultiplier->get(), 0.1, 10,
            exportPreferences.speedMultiplier->defaultValue(), "GIF setting from the preferences: speed multiplier");
        auto composition = makeComposition(frameRate, speedMultiplier, audiovisual);
        document = Document::make();
        document->setComposition(composition);
        document->setConfiguration(persist::document::Configuration { std::nullopt, makeExportConfiguration(internal::Preferences::shared()) });
        if (auto asset = audiovisual->asset())
            codec = codecOf(*asset);
        duration = composition->time().duration;
    } catch (...) {
        keepForRetry(task, std::make_exception_ptr(Error::cannotSaveDocument(std::current_exception())), false);
        return;
    }
    auto types = document->writableTypes(platform::foundation::SaveOperation::saveTo);
    if (types.empty())
        sturdel::fatal("The document has no writable type.");
    auto location = reserveLocation(compositions, movie.stem().string());
    setDuration(duration);

    std::weak_ptr<Item> weak = weak_from_this();
    auto kept = std::make_shared<std::shared_ptr<Document>>(document);
    auto date = std::chrono::system_clock::now();
    auto exportText = mediaFileURL(exportURL);
    auto documentText = mediaFileURL(location);
    auto hook = storeWriteHook();
    // A failed save removes only the package it was writing (the movie inside it is a
    // link to, or a copy of, the one in the temporary folder); the movie stays for the
    // next try, or for the next launch's recovery when the program ends first. An item
    // that is gone was removed by the user: its movie goes with it.
    auto keep = [weak, task, location](std::exception_ptr error) {
        cleanup({ location });
        if (auto self = weak.lock()) {
            self->keepForRetry(task, error, true);
            return;
        }
        task->cleanup();
    };
    auto saved = [weak, task, location, movie, imageBytes, date, exportText, documentText, duration, codec, kept, hook, keep](
                     std::exception_ptr error) {
        releaseAside(std::exchange(*kept, nullptr));
        releaseLocation(location);
        if (error) {
            logger().logError([&] { return "Failed to save document with error: " + media::describeError(error); });
            keep(std::make_exception_ptr(Error::cannotSaveDocument(error)));
            return;
        }
        auto stack = platform::store::DataStack::defaultStack();
        auto failed = [keep](std::exception_ptr error) {
            logger().logError([&] { return "Failed to save recording with error: " + media::describeError(error); });
            keep(std::make_exception_ptr(Error::cannotSaveMedia(error)));
        };
        if (!stack || !stack->hasStorage()) {
            failed(std::make_exception_ptr(persist::ModelError(persist::ModelError::Kind::cannotCreate)));
            return;
        }
        persist::DataStack::create<persist::Media>(
            *stack,
            [date, imageBytes, exportText, documentText, duration, codec, hook](platform::store::Transaction& transaction) {
                if (auto error = hook ? hook("create") : nullptr)
                    std::rethrow_exception(error);
                auto media = transaction.create<persist::Media>();
                media->setDate(date);
                media->setImageData(imageBytes.get());
                media->setExportURL(exportText);
                media->setDocumentURL(documentText);
                media->setDuration(duration);
                media->setCodec(codec);
                return media;
            },
            [weak, movie](std::shared_ptr<persist::Media> model) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->model() != model)
                    self->setModel(model);
                self->createExport(nullptr, Format::gif);
                // Only now, with the export under way: the row goes from the failure of
                // the last try straight to the export.
                self->endPendingProcessing();
                cleanup({ movie });
            },
            failed);
    };
    // The package write as a test sees it fail (a full disk): the save is not made.
    if (auto error = hook ? hook("document") : nullptr) {
        saved(error);
        return;
    }
    document->save(location, types.front(), platform::foundation::SaveOperation::saveTo, saved);
}

void Item::keepForRetry(const std::shared_ptr<MediaProcessTask>& task, std::exception_ptr error, bool automatic)
{
    std::exception_ptr previous;
    unsigned attempts = 0;
    std::uint64_t generation = 0;
    m_synchronized.atomic([&](Synchronized& record) {
        auto& pending = record.pendingProcessing ? *record.pendingProcessing : record.pendingProcessing.emplace();
        previous = std::exchange(pending.error, error);
        pending.task = task;
        pending.running = false;
        attempts = ++pending.attempts;
        generation = ++pending.generation;
    });
    // The failure of this try stands in the place of the one before: the row shows one.
    m_synchronized.errors.update([&](Errors& errors) {
        if (auto found = std::find(errors.begin(), errors.end(), previous); previous && found != errors.end())
            errors.erase(found);
        errors.push_back(error);
    });
    updateState();
    setProgression(nullptr);
    logger().logError([&] { return "Media center item has failed with error: " + media::describeError(error); });
    if (!automatic) {
        logger().logInfo([&] { return "Kept the movie at " + internal::quotedPath(task->url()) + " until the item is tried again."; });
        return;
    }
    auto delay = retryDelay(attempts);
    logger().logInfo([&] {
        return "Kept the movie at " + internal::quotedPath(task->url()) + "; trying again in " + std::to_string(delay.count() / 1000) + " s.";
    });
    platform::foundation::MainQueue::asyncAfter(delay, [weak = weak_from_this(), generation] {
        if (auto self = weak.lock())
            self->retryProcessing(generation);
    });
}

bool Item::canRetryProcessing() const
{
    return m_synchronized.atomic([](Synchronized& record) { return record.pendingProcessing.has_value(); });
}

void Item::retryProcessing()
{
    retryProcessing(std::nullopt);
}

void Item::retryProcessing(std::optional<std::uint64_t> generation)
{
    std::shared_ptr<MediaProcessTask> task;
    unsigned attempts = 0;
    m_synchronized.atomic([&](Synchronized& record) {
        auto& pending = record.pendingProcessing;
        if (!pending || pending->running || (generation && *generation != pending->generation))
            return;
        pending->running = true;
        task = pending->task;
        attempts = pending->attempts;
    });
    if (!task)
        return;
    logger().logInfo([&] { return "Trying again to save the movie at " + internal::quotedPath(task->url()) + " (try " + std::to_string(attempts + 1) + ")."; });
    // The package and the store may keep a try waiting (a busy store waits for its
    // lock): never on the main thread.
    platform::foundation::globalQueue(platform::foundation::QualityOfService::utility)->async([self = shared_from_this(), task] {
        self->finishProcessed(task);
    });
}

void Item::endPendingProcessing()
{
    auto pending = m_synchronized.atomic([](Synchronized& record) { return std::exchange(record.pendingProcessing, std::nullopt); });
    if (!pending || !pending->error)
        return;
    m_synchronized.errors.update([&](Errors& errors) {
        if (auto found = std::find(errors.begin(), errors.end(), pending->error); found != errors.end())
            errors.erase(found);
    });
    updateState();
}

void Item::discardPendingProcessing()
{
    auto pending = m_synchronized.atomic([](Synchronized& record) { return std::exchange(record.pendingProcessing, std::nullopt); });
    if (pending && pending->task)
        pending->task->cleanup();
}

}
