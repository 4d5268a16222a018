#include "Tavro/Media/Media.Center.Item.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Task.Process.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Petrin/Foundation/FileManager.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"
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
    // Never a folder chooser here: this runs where the task ended.
    auto directory = Preferences::general().outputDirectory(true, false, nullptr);
    if (!directory) {
        fail(Error::make(Error::Kind::unavailableOutputDirectory));
        return;
    }
    auto movie = task->url();
    auto exportURL = *directory / *name;
    auto compositions = shared::AppURL::composition();
    if (!petrin::FileManager::fileExists(movie)) {
        fail(Error::make(Error::Kind::missingWriterOutput));
        return;
    }
    try {
        petrin::FileManager::assureDirectory(*directory);
    } catch (...) {
        fail(Error::cannotSaveMedia(std::current_exception()));
        return;
    }
    try {
        petrin::FileManager::assureDirectory(compositions);
    } catch (...) {
        fail(Error::cannotSaveDocument(std::current_exception()));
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
        fail(Error::cannotSaveDocument(std::current_exception()));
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
    document->save(location, types.front(), platform::foundation::SaveOperation::saveTo,
        [weak, task, location, movie, imageBytes, date, exportText, documentText, duration, codec, kept, hook = storeWriteHook()](
            std::exception_ptr error) {
            releaseAside(std::exchange(*kept, nullptr));
            releaseLocation(location);
            if (error) {
                logger().logError([&] { return "Failed to save document with error: " + media::describeError(error); });
                if (auto self = weak.lock())
                    self->fail(Error::cannotSaveDocument(error));
                task->cleanup();
                cleanup({ location });
                return;
            }
            auto stack = platform::store::DataStack::defaultStack();
            auto failed = [weak, task, location](std::exception_ptr error) {
                logger().logError([&] { return "Failed to save recording with error: " + media::describeError(error); });
                if (auto self = weak.lock())
                    self->fail(Error::cannotSaveMedia(error));
                task->cleanup();
                cleanup({ location });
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
                    cleanup({ movie });
                },
                failed);
        });
}

}
