#include "Tavro/Command/Command.ImportMedia.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Thumbnail.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Extension/Path.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.Importer.Reader.hpp"
#include "Media/Provider/Provider.Importer.Video.hpp"
#include "Media/Queue.hpp"
#include "Media/Reader/GIFAsset.hpp"
#include "Media/Reader/GIFReader.hpp"
#include "Media/Reader/ImageSetAsset.hpp"
#include "Media/Reader/ImageSetReader.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/Operation.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Graphics/AssetImageGenerator.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Shared/AppURL.hpp"

#include <QMimeDatabase>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr const char* commandText = "Tavro.ImportMediaCommand";
constexpr double imageSetFrameDuration = 0.04;

using ImagePtr = MediaCenter::Item::ImagePtr;

// Movie names handed to providers and not yet written by them: a copy must find its
// destination free, so its placeholder is gone while the name stays taken here.
std::mutex reservedMutex;
std::set<fs::path> reservedMovies;

// "<stem>.mov" in `folder`, or "<stem> 2.mov" … when taken, created exclusively so
// that no recording or other import writes over it. Without `keepsFile` the empty
// file goes again and the name stays reserved in this process until released.
fs::path reserveMovie(const fs::path& folder, const std::string& stem, bool keepsFile)
{
    std::lock_guard guard(reservedMutex);
    for (int number = 1;; ++number) {
        auto url = folder / (stem + (number == 1 ? std::string() : " " + std::to_string(number)) + ".mov");
        if (reservedMovies.contains(url))
            continue;
        const int descriptor = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            throw std::system_error(errno, std::generic_category(), "Cannot create " + url.string());
        }
        ::close(descriptor);
        if (!keepsFile) {
            std::error_code ignored;
            fs::remove(url, ignored);
            reservedMovies.insert(url);
        }
        return url;
    }
}

void releaseMovie(const fs::path& url)
{
    std::lock_guard guard(reservedMutex);
    reservedMovies.erase(url);
}

std::shared_ptr<media::Queue> providerMediaQueue()
{
    static const auto queue = media::Queue::of(ImportMediaCommand::providerQueue());
    return queue;
}

ImagePtr previewOf(const platform::graphics::CIImage& image)
{
    return internal::NSImage::make(image, std::nullopt);
}

// The asset `open` gives; `cannotReadFile` whatever stops it.
template<typename Open>
auto opened(Open&& open) -> decltype(open())
{
    try {
        return open();
    } catch (...) {
        throw ImportMediaCommand::Error::cannotReadFile();
    }
}

// An image set's or a GIF's provider: its frames transcoded by a `Reader` over the
// asset into the movie `reserve` gives; its first image (none when unreadable) is the preview.
template<typename Reader, typename Asset, typename Reserve>
std::shared_ptr<media::URLProvider> transcoding(const std::shared_ptr<Asset>& asset, ImagePtr& preview, Reserve&& reserve)
{
    try {
        preview = previewOf(asset->image(0));
    } catch (...) {
    }
    auto destination = reserve();
    return media::ReaderImporterProvider::make(Reader::make(asset), asset->size(), destination, providerMediaQueue());
}

bool isGIF(const fs::path& url)
{
    auto extension = url.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".gif";
}

const platform::foundation::DateFormatter& dateFormatter()
{
    // The POSIX locale (Gregorian, ASCII digits) and the local time zone.
    static const auto formatter = platform::foundation::DateFormatter::make("yyyy-MM-dd HH.mm.ss");
    return *formatter;
}

}

// What the operations of one run share.
struct ImportMediaCommand::Run {
    std::string date;
    bool hasSeveralSources = false;
    sturdel::Atomic<MediaCenter::Items> items;
};

std::string ImportMediaCommand::Error::description() const
{
    return m_kind == Kind::cannotReadFile ? "cannotReadFile" : "cannotReadPreview";
}

std::string ImportMediaCommand::Source::description() const
{
    std::string text = m_kind == Kind::url ? "url(" : "urls(";
    for (std::size_t index = 0; index < m_urls.size(); ++index) {
        if (index > 0)
            text += ", ";
        text += "\"" + internal::abbreviatedPath(m_urls[index]) + "\"";
    }
    return text + ")";
}

std::shared_ptr<ImportMediaCommand> ImportMediaCommand::make(std::vector<fs::path> urls, std::shared_ptr<MediaCenter> center)
{
    return std::shared_ptr<ImportMediaCommand>(new ImportMediaCommand(std::move(urls), std::move(center)));
}

ImportMediaCommand::ImportMediaCommand(std::vector<fs::path> urls, std::shared_ptr<MediaCenter> center)
    : m_urls(std::move(urls))
    , m_center(std::move(center))
    , m_clock([] { return std::chrono::system_clock::now(); })
{
    lockFiles(m_urls);
}

ImportMediaCommand::~ImportMediaCommand()
{
    unlockFiles(m_urls);
}

std::shared_ptr<MediaCenter> ImportMediaCommand::center() const
{
    return m_center ? m_center : MediaCenter::defaultInstance();
}

void ImportMediaCommand::lockFiles(const std::vector<fs::path>& urls)
{
    std::vector<std::shared_ptr<platform::foundation::FileLock>> locks;
    for (const auto& url : urls)
        locks.push_back(std::make_shared<platform::foundation::FileLock>(platform::foundation::FileLock::lockShared(url)));
    m_locks.update([&](auto& held) {
        for (std::size_t index = 0; index < urls.size(); ++index)
            held.emplace(urls[index], std::move(locks[index]));
    });
}

void ImportMediaCommand::unlockFiles(const std::vector<fs::path>& urls)
{
    // Closed after the guard is released.
    std::vector<std::shared_ptr<platform::foundation::FileLock>> dropped;
    m_locks.update([&](auto& held) {
        for (const auto& url : urls) {
            if (auto found = held.find(url); found != held.end()) {
                dropped.push_back(std::move(found->second));
                held.erase(found);
            }
        }
    });
}

bool ImportMediaCommand::isStaticImage(const fs::path& url)
{
    if (!url.has_filename() || !url.has_extension())
        return false;
    static const QMimeDatabase database;
    auto type = database.mimeTypeForFile(QString::fromStdString(url.filename().string()), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    return type.name().startsWith("image/") && !type.inherits("image/gif") && type.name() != "image/gif";
}

std::vector<ImportMediaCommand::Source> ImportMediaCommand::sources(const std::vector<fs::path>& urls)
{
    if (urls.empty())
        return {};
    if (std::all_of(urls.begin(), urls.end(), &ImportMediaCommand::isStaticImage))
        return { Source::urls(urls) };
    std::vector<Source> sources;
    for (const auto& url : urls)
        sources.push_back(Source::url(url));
    return sources;
}

const std::shared_ptr<platform::foundation::OperationQueue>& ImportMediaCommand::sourceQueue()
{
    static const auto queue = [] {
        auto made = platform::foundation::OperationQueue::make();
        made->setName("ImportMediaCommand.sourceQueue");
        made->setQualityOfService(platform::foundation::QualityOfService::userInitiated);
        made->setMaxConcurrentOperationCount(int(internal::processorCount()));
        return made;
    }();
    return queue;
}

const std::shared_ptr<platform::foundation::SerialQueue>& ImportMediaCommand::providerQueue()
{
    static const auto queue = platform::foundation::SerialQueue::make("ImportMediaCommand");
    return queue;
}

void ImportMediaCommand::execute()
{
    internal::assertMainThread();
    if (m_urls.empty()) {
        logger().logInfo(std::string(commandText) + " cannot import empty URL list.");
        return;
    }
    if (!Preferences::general().canOutput(true))
        return;

    auto grouped = sources(m_urls);
    Run run;
    run.date = dateFormatter().string(m_clock());
    run.hasSeveralSources = grouped.size() > 1;

    auto self = std::static_pointer_cast<ImportMediaCommand>(shared_from_this());
    std::vector<std::shared_ptr<platform::foundation::Operation>> operations;
    for (std::size_t index = 0; index < grouped.size(); ++index) {
        operations.push_back(platform::foundation::BlockOperation::make(
            [self, source = grouped[index], index, &run] { self->importSource(source, index, run); }));
    }
    sourceQueue()->addOperations(operations, true);

    auto items = run.items.get();
    std::stable_sort(items.begin(), items.end(), [](const MediaCenter::ItemPtr& a, const MediaCenter::ItemPtr& b) {
        return a->filename().value_or("") < b->filename().value_or("");
    });
    center()->add(items);
}

void ImportMediaCommand::importSource(const Source& source, std::size_t index, Run& run)
{
    auto base = run.hasSeveralSources ? run.date + " " + std::to_string(index + 1) : run.date;
    auto center = this->center();
    // Through the center's naming: an earlier item or import of this second keeps its name.
    auto filename = center->makeFilename(base);
    logger().logInfo([&] { return std::string(commandText) + " importing media from source: " + source.description(); });

    std::optional<fs::path> destination;
    // Whether the empty file at `destination` is ours to remove again.
    bool keepsPlaceholder = false;
    try {
        auto folder = shared::AppURL::temporary();
        fs::create_directories(folder);

        ImagePtr preview;
        std::shared_ptr<media::URLProvider> provider;
        // Kept by the placeholder, which the movie writer writes over.
        auto reserve = [&] {
            keepsPlaceholder = true;
            return *(destination = reserveMovie(folder, base, true));
        };
        // A still image alone in its source (beside a movie or a GIF) is an image set
        // of one frame: no movie reader knows a picture.
        if (source.kind() == Source::Kind::urls || isStaticImage(source.urls().front())) {
            auto asset = opened([&] { return media::ImageSetAsset::make(source.urls(), imageSetFrameDuration); });
            provider = transcoding<media::ImageSetReader>(asset, preview, reserve);
        } else if (isGIF(source.urls().front())) {
            auto asset = opened([&] { return media::GIFAsset::make(source.urls().front()); });
            provider = transcoding<media::GIFReader>(asset, preview, reserve);
        } else {
            preview = movieFirstFrame(source.urls().front());
            destination = reserveMovie(folder, base, false);
            provider = media::VideoImporterProvider::make(source.urls().front(), *destination, providerMediaQueue());
        }

        auto thumbnail = thumbnailOf(preview);
        if (!thumbnail)
            throw Error::cannotReadPreview();

        // Held by the observation until the provider ends, which also takes it when
        // the provider is already over.
        auto self = std::static_pointer_cast<ImportMediaCommand>(shared_from_this());
        auto ended = [self, files = source.urls(), movie = *destination] {
            releaseMovie(movie);
            self->unlockFiles(files);
        };
        auto done = std::make_shared<std::once_flag>();
        auto once = [done, ended] { std::call_once(*done, ended); };
        provider->reactiveState()->signal().observe(
            platform::reactive::Handlers<media::Provider::State, platform::reactive::NoError> { .completed = once, .interrupted = once });
        if (media::Provider::isTerminated(provider->state()))
            once();

        auto item = MediaCenter::Item::make(filename, thumbnail, provider, center);
        run.items.update([&](MediaCenter::Items& items) { items.push_back(item); });
    } catch (...) {
        auto error = std::current_exception();
        if (destination) {
            // Never started: its placeholder and its name go again. A movie's name
            // had no placeholder left, and whatever lies there now is someone else's.
            if (keepsPlaceholder) {
                std::error_code ignored;
                fs::remove(*destination, ignored);
            }
            releaseMovie(*destination);
        }
        logger().logError([&] { return std::string(commandText) + " failed to import media with error: " + media::describeError(error); });
        // Named for the file the user chose (the first of a set is the one opened
        // here): the row of a failure that never made a GIF shows which file failed.
        center->add(MediaCenter::Item::make(source.urls().front().filename().string(), MediaCenter::Item::Error::cannotImport(error), center));
    }
}

}
