#include "Tavro/Media/Media.Center.hpp"

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Extension/Path.hpp"
#include "Internal/Extension/SampleBuffer.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Media/Captor/Captor.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.Recorder.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/URLWriter.hpp"
#include "Media/Writer/Writer.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/Trash.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Shared/AppURL.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_set>

namespace tavro {

namespace fs = std::filesystem;

namespace {

// Whether `path` lies strictly inside `folder`, both resolved.
bool isInside(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    auto resolved = fs::canonical(path, error);
    if (error)
        return false;
    auto root = fs::canonical(folder, error);
    if (error)
        return false;
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return rootEnd == root.end() && pathAt != resolved.end();
}

// Moves a removed item's export to the Trash: only a regular file or a link, never
// a folder a damaged row might name.
void trashExport(const fs::path& url)
{
    std::error_code error;
    auto status = fs::symlink_status(url, error);
    if (status.type() == fs::file_type::not_found)
        return;
    bool trashed = false;
    if (!error && (status.type() == fs::file_type::regular || status.type() == fs::file_type::symlink)) {
        try {
            platform::foundation::trashItem(url);
            trashed = true;
        } catch (const std::exception&) {
        }
    }
    if (!trashed)
        logger().logError([&] { return "Failed to move file at " + internal::quotedPath(url) + " to trash."; });
}

// Deletes a removed item's package: only a folder inside the compositions folder.
void removePackage(const fs::path& url)
{
    std::error_code error;
    auto status = fs::symlink_status(url, error);
    if (status.type() == fs::file_type::not_found)
        return;
    bool removed = false;
    if (!error && status.type() == fs::file_type::directory && isInside(url, shared::AppURL::composition())) {
        fs::remove_all(url, error);
        removed = !error;
    }
    if (!removed)
        logger().logError([&] { return "Failed to remove file at " + internal::quotedPath(url) + "."; });
}

std::string defaultFilenameStem()
{
    static const auto formatter = [] {
        auto made = platform::foundation::DateFormatter::make("yyyy-MM-dd HH.mm.ss");
        // The POSIX locale: Gregorian calendar, ASCII digits, whatever the user's locale.
        made->setLocaleIdentifier("en_US_POSIX");
        return made;
    }();
    return formatter->string(std::chrono::system_clock::now());
}

}

std::shared_ptr<MediaCenter> MediaCenter::defaultInstance()
{
    static const std::shared_ptr<MediaCenter> center = make();
    return center;
}

std::shared_ptr<MediaCenter> MediaCenter::make()
{
    return make(Hooks {});
}

std::shared_ptr<MediaCenter> MediaCenter::make(Hooks hooks)
{
    return std::shared_ptr<MediaCenter>(new MediaCenter(std::move(hooks)));
}

MediaCenter::MediaCenter(Hooks hooks)
    : m_queue(platform::foundation::SerialQueue::make("MediaCenter"))
    , m_hooks(std::move(hooks))
{
}

MediaCenter::~MediaCenter() = default;

std::shared_ptr<MediaCenter::ItemsProperty> MediaCenter::reactiveItems()
{
    return ItemsProperty::make(shared_from_this(), bindle::PropertyAccessor<MediaCenter, Items>::of(&MediaCenter::items, "items"), m_pipe.output);
}

void MediaCenter::send()
{
    m_pipe.input.send(items());
}

void MediaCenter::add(const Items& items)
{
    bool added = m_synchronized.items.update([&](Items& list) {
        bool any = false;
        for (auto& item : items) {
            if (!item || std::find(list.begin(), list.end(), item) != list.end())
                continue;
            list.insert(list.begin(), item);
            any = true;
        }
        return any;
    });
    if (added)
        send();
}

void MediaCenter::add(const ItemPtr& item)
{
    add(Items { item });
}

void MediaCenter::remove(const Items& items)
{
    struct Removed {
        ItemPtr item;
        std::shared_ptr<internal::Progression> progression;
    };
    std::vector<Removed> removed;
    m_synchronized.items.update([&](Items& list) {
        for (auto& item : items) {
            auto found = std::find(list.begin(), list.end(), item);
            if (found == list.end())
                continue;
            list.erase(found);
            auto state = item->state();
            std::shared_ptr<internal::Progression> progression;
            if (state.value() == Item::State::Case::processing || state.value() == Item::State::Case::transcoding)
                progression = state.progression();
            removed.push_back({ item, std::move(progression) });
        }
    });
    if (removed.empty())
        return;

    for (auto& entry : removed) {
        if (entry.progression)
            entry.progression->cancel();
        entry.item->discardPendingProcessing();
    }

    // Main-context entities and documents are the main thread's. Documents close
    // before their packages go, so an editor cannot autosave into a deleted package.
    internal::mainly([removed] {
        std::vector<std::shared_ptr<persist::Media>> models;
        for (auto& entry : removed) {
            if (auto document = entry.item->document())
                document->close();
            if (auto model = entry.item->model())
                models.push_back(std::move(model));
        }
        for (auto& model : models) {
            if (auto url = mediaFilePath(model->exportURL()))
                trashExport(*url);
        }
        for (auto& model : models) {
            if (auto url = mediaFilePath(model->documentURL()))
                removePackage(*url);
        }
        std::vector<platform::store::ObjectID> ids;
        for (auto& model : models)
            ids.push_back(model->objectID());
        auto stack = platform::store::DataStack::defaultStack();
        if (!stack)
            return;
        stack->performAsynchronous(
            [ids](platform::store::Transaction& transaction) {
                for (auto& id : ids) {
                    if (auto object = transaction.fetchExisting<persist::Media>(id))
                        transaction.deleteObject(object);
                }
            },
            [](std::exception_ptr error) {
                if (error)
                    logger().logError([&] { return "Failed to delete media model with error: " + media::describeError(error); });
            });
    });

    logger().logInfo([&] { return "Removed " + std::to_string(removed.size()) + " media item(s)."; });
    send();
}

void MediaCenter::remove(const ItemPtr& item)
{
    remove(Items { item });
}

void MediaCenter::registerCenter(std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager)
{
    auto const before = std::chrono::file_clock::from_sys(platform::foundation::processStartTime());
    recoverInterruptedSaves(before);
    std::vector<std::shared_ptr<persist::Media>> models;
    bool fetched = false;
    try {
        auto stack = platform::store::DataStack::defaultStack();
        if (!stack || !stack->hasStorage())
            throw std::runtime_error("No store.");
        models = stack->mainContext().fetchAll(platform::store::From<persist::Media>().orderBy(platform::store::OrderBy::descending("date")));
        fetched = true;
    } catch (const std::exception&) {
        logger().logError("Failed to load media models during Tavro.MediaCenter registration.");
    }
    if (fetched) {
        Items items;
        items.reserve(models.size());
        auto self = shared_from_this();
        for (auto& model : models)
            items.push_back(Item::make(model, self));
        {
            [[maybe_unused]] auto old = m_synchronized.items.swap(std::move(items));
        }
        send();
        resumeInterruptedExports(this->items());
        recoverRecordings(models, before);
    }

    if (!manager)
        manager = vistrel::ScreenRecordingSessionManager::defaultInstance();
    std::weak_ptr<MediaCenter> weak = weak_from_this();
    m_harkline = bindle::autodispose(manager->reactiveRecordingSession()->signal().observeValues(
        [weak](const std::shared_ptr<vistrel::ScreenRecordingSession>& session) {
            if (auto self = weak.lock())
                self->synchronizeRecordingSession(session);
        }));

    synchronizeItems();
}

void MediaCenter::synchronizeRecordingSession(const std::shared_ptr<vistrel::ScreenRecordingSession>& session)
{
    if (!session)
        return;
    auto recorder = session->recorder();
    if (!recorder || !recorder->captor())
        return;
    std::weak_ptr<MediaCenter> weak = weak_from_this();
    auto stateChanged = session->reactiveState()->signal();
    // Observed on the captor's thread up to the first sample; the disposable is not
    // needed: the observation ends with that sample or the session's next state.
    recorder->captor()->reactiveDidCapture().takeUntil(stateChanged).take(1).observeValues(
        [weak, recorder](const media::SampleBufferPtr& sample) {
            auto self = weak.lock();
            if (!self || !sample)
                return;
            auto writer = recorder->writer();
            auto urlWriter = std::dynamic_pointer_cast<media::URLWriter>(writer);
            if (!urlWriter) {
                logger().logWarning([&] { return "Ignoring recorder with non-url writer: " + (writer ? writer->typeName() : std::string("nil")); });
                return;
            }
            std::shared_ptr<platform::graphics::MultiImage> thumbnail;
            try {
                // Rendered now, so the captor's pooled buffer goes back at once.
                auto image = internal::CIImage::filling(internal::CMSampleBuffer::ciImage(*sample), petrin::Size { 256, 256 });
                static const auto context = platform::graphics::ImageContext::make();
                if (auto pixels = internal::CGImage::create(*context, image))
                    thumbnail = internal::NSImage::make({ platform::graphics::ImageRep::withImage(pixels) });
            } catch (const std::exception& error) {
                logger().logError([&] { return std::string("Failed to make a recording's thumbnail with error: ") + error.what(); });
            }
            auto provider = media::RecorderProvider::make(recorder, urlWriter->url());
            self->add(Item::make(std::nullopt, thumbnail, provider, self));
        });
}

void MediaCenter::synchronizeItems()
{
    std::weak_ptr<MediaCenter> weak = weak_from_this();
    m_queue->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The rows without thumbnail, asked of the store without reading a thumbnail.
        std::unordered_set<std::int64_t> withoutImage;
        if (auto stack = platform::store::DataStack::defaultStack(); stack && stack->hasStorage()) {
            try {
                auto unsafe = stack->beginUnsafe();
                for (auto row : unsafe->fetchRowIDs(platform::store::From<persist::Media>().where(platform::store::Where::isNull("imageData")).request()))
                    withoutImage.insert(row);
            } catch (const std::exception&) {
            }
        }
        for (auto& item : self->items()) {
            bool missing = false;
            if (auto id = item->modelID(); id && !item->hasImage())
                missing = true;
            else if (id)
                missing = withoutImage.contains(id->row) && !item->image();
            else
                missing = !item->hasImage();
            if (missing)
                item->updateImage();
        }
    });
}

std::string MediaCenter::makeDefaultFilename()
{
    return makeFilename(defaultFilenameStem());
}

std::string MediaCenter::makeFilename(const std::string& stem)
{
    auto listed = items();
    std::set<std::string> taken;
    for (auto& item : listed) {
        if (auto name = item->filename())
            taken.insert(*name);
    }
    return m_synchronized.givenNames.update([&](std::set<std::string>& given) {
        for (int number = 1;; ++number) {
            auto name = number == 1 ? stem + ".gif" : stem + " " + std::to_string(number) + ".gif";
            if (taken.contains(name) || given.contains(name))
                continue;
            given.insert(name);
            return name;
        }
    });
}

}
