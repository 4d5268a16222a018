#include "Tavro/Command/Command.OptimizeLibrary.hpp"

#include "Tavro/Extension/Extension.FileURL.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/ModelError.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Fetch.hpp"
#include "Platform/Store/MainContext.hpp"
#include "Shared/AppURL.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <set>
#include <system_error>

namespace tavro {

namespace {

// Runs `block` on the main thread and waits for its result (at once when already
// there). Exceptions come across.
template<typename Block>
auto onMain(Block block) -> decltype(block())
{
    if (platform::foundation::MainQueue::isMainThread())
        return block();
    auto task = std::make_shared<std::packaged_task<decltype(block())()>>(std::move(block));
    auto result = task->get_future();
    platform::foundation::MainQueue::async([task] { (*task)(); });
    return result.get();
}

std::vector<std::optional<std::string>> storedDocumentURLs()
{
    return onMain([] {
        auto stack = platform::store::DataStack::defaultStack();
        if (!stack)
            throw std::runtime_error("The library store is not set up.");
        std::vector<std::optional<std::string>> urls;
        for (const auto& media : stack->mainContext().fetchAll(platform::store::From<persist::Media>()))
            urls.push_back(media->documentURL());
        return urls;
    });
}


// One form per place: symlinks, "." and ".." resolved as far as the path exists,
// no trailing separator.
std::string canonicalText(const std::filesystem::path& path)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    auto text = (error ? path.lexically_normal() : resolved).string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The entry's own place: its folder resolved, the entry itself not followed.
std::string canonicalEntry(const std::filesystem::path& path)
{
    auto trimmed = path;
    if (!trimmed.has_filename())
        trimmed = trimmed.parent_path();
    return canonicalText(trimmed.parent_path()) + "/" + trimmed.filename().string();
}

}

std::shared_ptr<OptimizeLibraryCommand> OptimizeLibraryCommand::make()
{
    return std::shared_ptr<OptimizeLibraryCommand>(new OptimizeLibraryCommand());
}

OptimizeLibraryCommand::OptimizeLibraryCommand()
{
    setSeams({});
}

void OptimizeLibraryCommand::setSeams(Seams seams)
{
    if (!seams.now)
        seams.now = [] { return std::chrono::system_clock::now(); };
    if (!seams.birthTime)
        seams.birthTime = &OptimizeLibraryCommand::birthTime;
    if (!seams.documentURLs)
        seams.documentURLs = &storedDocumentURLs;
    if (!seams.isCodecAvailable) {
        seams.isCodecAvailable = [](const std::string& codec) {
            media::AssetWriter::Configuration probe { media::Configuration::Size::make(3840, 2160), std::nullopt, { codec }, std::nullopt };
            return media::AssetWriter::isCodecAvailable(probe);
        };
    }
    m_seams = std::move(seams);
}

std::optional<std::string> OptimizeLibraryCommand::dropping(std::string_view text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::string(text.substr(prefix.size()));
}

std::optional<int> OptimizeLibraryCommand::level(const std::string& codec)
{
    if (codec == "ap4h")
        return 1;
    if (codec == "apcn")
        return 2;
    if (codec == "avc1")
        return 3;
    if (codec == "hvc1")
        return 4;
    return std::nullopt;
}

std::optional<bool> OptimizeLibraryCommand::needsOptimize(const Snapshot& entry, const std::string& target, std::chrono::system_clock::time_point now)
{
    if (!entry.hasModel)
        return std::nullopt;
    if (!(entry.date < now - std::chrono::seconds(259200)))
        return false;
    if (entry.isOpenInEditor)
        return std::nullopt;
    auto targetLevel = level(target);
    auto currentLevel = level(entry.codec.value_or("apcn"));
    if (!targetLevel || !currentLevel)
        return std::nullopt;
    return *targetLevel > *currentLevel;
}

std::optional<std::string> OptimizeLibraryCommand::targetCodec() const
{
    for (const auto* codec : { "hvc1", "avc1" }) {
        if (m_seams.isCodecAvailable(codec))
            return std::string(codec);
    }
    return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> OptimizeLibraryCommand::birthTime(const std::filesystem::path& path)
{
    struct statx attributes { };
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &attributes) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read the attributes of " + path.string());
    if (!(attributes.stx_mask & STATX_BTIME))
        return std::nullopt;
    auto since = std::chrono::seconds(attributes.stx_btime.tv_sec) + std::chrono::nanoseconds(attributes.stx_btime.tv_nsec);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

void OptimizeLibraryCommand::execute()
{
    std::vector<std::optional<std::string>> documentURLs;
    bool isLibraryLoaded = true;
    try {
        documentURLs = m_seams.documentURLs();
    } catch (const std::exception& error) {
        isLibraryLoaded = false;
        logger().logWarning(std::string("Skipping removal of leftover compositions because the library could not be loaded: ") + error.what());
    }

    removeStaleFrames(documentURLs);

    auto folder = shared::AppURL::composition();
    std::error_code missing;
    if (!std::filesystem::exists(folder, missing))
        return;
    if (isLibraryLoaded)
        removeLeftoverCompositions(folder, documentURLs);

    auto codec = targetCodec();
    if (!codec) {
        logger().logWarning("Unable to execute library optimization because codecs (hvc1, avc1) are not available.");
        return;
    }
    reencodeDocuments(*codec);
}

void OptimizeLibraryCommand::reencodeDocuments(const std::string& codec)
{
    using Item = MediaCenter::Item;
    auto center = m_seams.center ? m_seams.center : MediaCenter::defaultInstance();
    auto queue = platform::foundation::OperationQueue::make();
    queue->setMaxConcurrentOperationCount(int(std::max<std::int64_t>(1, internal::processorCount() / 2)));
    queue->setQualityOfService(platform::foundation::QualityOfService::background);
    // Signalled exactly once by each end of an item's chain.
    auto semaphore = platform::foundation::Semaphore::make(0);
    std::vector<std::weak_ptr<Item>> attempted;

    for (;;) {
        auto now = m_seams.now();
        // One hop per pass: the list is read afresh and every entity, and whether its
        // document shows in an editor, read where the main context lives.
        auto item = onMain([&]() -> std::shared_ptr<Item> {
            for (const auto& candidate : center->items()) {
                bool tried = std::any_of(attempted.begin(), attempted.end(), [&](const std::weak_ptr<Item>& each) { return each.lock() == candidate; });
                if (tried)
                    continue;
                Snapshot entry;
                if (auto model = candidate->model()) {
                    entry.hasModel = true;
                    entry.date = model->date();
                    if (auto current = model->codec())
                        entry.codec = current->rawValue;
                    auto document = candidate->document();
                    entry.isOpenInEditor = document && !document->windowControllers().empty();
                }
                if (needsOptimize(entry, codec, now) == true)
                    return candidate;
            }
            return nullptr;
        });
        if (!item)
            break;
        attempted.push_back(item);
        logger().logInfo("Starting media item document optimization…");

        std::weak_ptr<Item> weak = item;
        auto modelID = item->modelID();
        item->document(false, [weak, modelID, codec, queue, semaphore, didStart = m_seams.transcodersDidStart](std::shared_ptr<Document> document,
                                  std::exception_ptr error) {
            if (!document) {
                logger().logError("Failed to retrieve media item's document for optimization with error: " + media::describeError(error));
                semaphore->signal();
                return;
            }
            auto item = weak.lock();
            if (!item || !item->model() || !modelID) {
                logger().logWarning("Skipping media item optimization because its model is missing.");
                semaphore->signal();
                return;
            }
            logger().logInfo("Starting media item document transcoding…");
            document->transcode(media::AssetWriter::CodecType { codec }, queue, [modelID, codec, semaphore](std::exception_ptr error) {
                if (error) {
                    logger().logError("Failed to transcode media item's document for optimization with error: " + media::describeError(error));
                    semaphore->signal();
                    return;
                }
                auto stack = platform::store::DataStack::defaultStack();
                if (!stack) {
                    logger().logError("Failed to save optimized media item's model with error: "
                        + media::describeError(std::make_exception_ptr(persist::ModelError(persist::ModelError::Kind::cannotEdit))));
                    semaphore->signal();
                    return;
                }
                stack->performAsynchronous(
                    [id = *modelID, codec](platform::store::Transaction& transaction) {
                        auto media = transaction.fetchExisting<persist::Media>(id);
                        if (!media)
                            throw persist::ModelError(persist::ModelError::Kind::cannotEdit);
                        media->setCodec(persist::VideoCodecType { codec });
                    },
                    [semaphore](std::exception_ptr error) {
                        if (error)
                            logger().logError("Failed to save optimized media item's model with error: " + media::describeError(error));
                        else
                            logger().logInfo("Successfully optimized and saved media item!");
                        semaphore->signal();
                    });
            }, didStart);
        });
        semaphore->wait();
    }
    queue->waitUntilAllOperationsAreFinished();
}

void OptimizeLibraryCommand::removeStaleFrames(const std::vector<std::optional<std::string>>& documentURLs)
{
    const std::string framePrefix = "NSWindow Frame ";
    std::set<std::string> kept;
    for (const auto& url : documentURLs) {
        if (auto path = localPath(url))
            kept.insert(framePrefix + documentWindowFrameName(*path));
    }
    const std::string prefix = framePrefix + "DocumentWindow";
    auto preferences = internal::Preferences::shared();
    for (const auto& [key, value] : preferences->defaults()->dictionaryRepresentation()) {
        if (key.rfind(prefix, 0) != 0)
            continue;
        if (!dropping(key, prefix + " ") || kept.count(key))
            continue;
        logger().logInfo("Removing redundant frame for key: " + key);
        preferences->clear(key);
    }
}

void OptimizeLibraryCommand::removeLeftoverCompositions(const std::filesystem::path& folder, const std::vector<std::optional<std::string>>& documentURLs)
{
    std::vector<std::filesystem::path> entries;
    try {
        if (m_seams.listingFailure)
            throw std::runtime_error(*m_seams.listingFailure);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry.path());
    } catch (const std::exception& error) {
        logger().logError(std::string("Failed to execute library optimization with error: ") + error.what());
        return;
    }

    std::set<std::string> referenced;
    for (const auto& url : documentURLs) {
        if (auto path = localPath(url))
            referenced.insert(canonicalText(*path));
    }
    auto now = m_seams.now();
    for (const auto& path : entries) {
        if (referenced.count(canonicalEntry(path)))
            continue;
        std::optional<std::chrono::system_clock::time_point> born;
        try {
            born = m_seams.birthTime(path);
        } catch (const std::exception& error) {
            logger().logError(std::string("Failed to remove leftover composition with error: ") + error.what());
            continue;
        }
        if (!born)
            continue;
        auto interval = std::chrono::duration<double>(*born - now).count();
        if (!(interval < createdSafeInterval))
            continue;
        logger().logInfo("Removing redundant composition at path: " + path.string());
        std::error_code error;
        // A symlink goes as a link; its target is never followed.
        std::filesystem::remove_all(path, error);
        if (error)
            logger().logError("Failed to remove leftover composition with error: " + error.message());
    }
}

}
