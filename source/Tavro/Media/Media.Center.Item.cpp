#include "Tavro/Media/Media.Center.Item.hpp"

#include "Tavro/Media/Media.Center.Item.Actions.Filename.hpp"
#include "Tavro/Media/Media.Task.Process.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.hpp"
#include "Persist/Migration/MigrationPolicies.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace tavro {

using Item = MediaCenter::Item;

std::optional<std::filesystem::path> mediaFilePath(const std::optional<std::string>& url)
{
    if (!url)
        return std::nullopt;
    try {
        return persist::filePath(*url);
    } catch (const std::exception&) {
        // A malformed escape: no path.
        return std::nullopt;
    }
}

namespace {

// The last component of a stored file URL's path, as
// `mediaFilePath(url)->filename()` gives it. A URL without escapes is cut in place;
// one with escapes takes the full decoding. Runs for every listed item at launch.
std::optional<std::string> mediaFileName(const std::string* url)
{
    constexpr std::string_view scheme = "file://";
    if (!url || !url->starts_with(scheme))
        return std::nullopt;
    if (url->find('%', scheme.size()) != std::string::npos) {
        auto path = mediaFilePath(*url);
        return path ? std::optional<std::string>(path->filename().string()) : std::nullopt;
    }
    std::string_view const path = std::string_view(*url).substr(scheme.size());
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return std::string(path.substr(path.rfind('/') + 1));
}

}

std::string mediaFileURL(const std::filesystem::path& path)
{
    return persist::fileURL(path);
}

// MARK: - State

Item::State Item::State::processing(TaskProgressionPtr progression)
{
    State state(Case::processing);
    state.m_progression = std::move(progression);
    return state;
}

Item::State Item::State::ready(MediaPtr media)
{
    State state(Case::ready);
    state.m_media = std::move(media);
    return state;
}

Item::State Item::State::transcoding(TaskProgressionPtr progression)
{
    State state(Case::transcoding);
    state.m_progression = std::move(progression);
    return state;
}

Item::State Item::State::errored(Errors reasons)
{
    State state(Case::errored);
    state.m_reasons = std::move(reasons);
    return state;
}

Item::Status Item::State::status() const
{
    switch (m_case) {
    case Case::unknown:
        return Status::unknown;
    case Case::processing:
        return Status::processing;
    case Case::ready:
        return Status::ready;
    case Case::transcoding:
        return Status::exporting;
    case Case::errored:
        return Status::errored;
    }
    return Status::unknown;
}

std::string Item::State::description() const
{
    switch (m_case) {
    case Case::unknown:
        return "unknown";
    case Case::processing:
        return "processing";
    case Case::ready:
        return "ready";
    case Case::transcoding:
        return "transcoding";
    case Case::errored: {
        std::string text = "errored(reasons: [";
        for (std::size_t index = 0; index < m_reasons.size(); ++index)
            text += (index ? ", " : "") + media::describeError(m_reasons[index]);
        return text + "])";
    }
    }
    return "unknown";
}

// MARK: - Error

Item::Error Item::Error::fileAlreadyExists(std::filesystem::path url)
{
    Error error(Kind::fileAlreadyExists);
    error.m_url = std::move(url);
    return error;
}

Item::Error Item::Error::invalidFilename(std::string name)
{
    Error error(Kind::invalidFilename);
    error.m_name = std::move(name);
    return error;
}

const Item::Error* Item::Error::innerError() const
{
    return media::errorAs<Error>(m_reason);
}

std::string_view Item::Error::caseName(Kind kind)
{
    switch (kind) {
    case Kind::cannotSaveDocument: return "cannotSaveDocument";
    case Kind::cannotSaveMedia: return "cannotSaveMedia";
    case Kind::cannotRename: return "cannotRename";
    case Kind::cannotImport: return "cannotImport";
    case Kind::fileAlreadyExists: return "fileAlreadyExists";
    case Kind::processTaskFailure: return "processTaskFailure";
    case Kind::exportTaskFailure: return "exportTaskFailure";
    case Kind::unsupportedProvider: return "unsupportedProvider";
    case Kind::missingFilename: return "missingFilename";
    case Kind::missingImage: return "missingImage";
    case Kind::missingDocumentComposition: return "missingDocumentComposition";
    case Kind::missingDocumentURL: return "missingDocumentURL";
    case Kind::missingOutputURL: return "missingOutputURL";
    case Kind::missingWriterOutput: return "missingWriterOutput";
    case Kind::unavailableOutputDirectory: return "unavailableOutputDirectory";
    case Kind::cannotOpenDocument: return "cannotOpenDocument";
    case Kind::invalidFilename: return "invalidFilename";
    }
    return "unknown";
}

std::string Item::Error::description() const
{
    std::string name(caseName(m_kind));
    switch (m_kind) {
    case Kind::cannotSaveDocument:
    case Kind::cannotSaveMedia:
    case Kind::cannotRename:
    case Kind::cannotImport:
    case Kind::processTaskFailure:
    case Kind::exportTaskFailure:
        return name + "(reason: " + media::describeError(m_reason) + ")";
    case Kind::fileAlreadyExists:
        return name + "(url: " + m_url.string() + ")";
    case Kind::invalidFilename:
        return name + "(name: " + printableFilename(m_name) + ")";
    default:
        return name;
    }
}

// MARK: - Progression

std::shared_ptr<Item::Progression> Item::Progression::make(TaskProgressionPtr process, TaskProgressionPtr exportProgression)
{
    std::shared_ptr<Progression> progression(new Progression());
    progression->installHandlers();
    progression->m_container = internal::CompositeProgression::make();
    progression->add(progression->m_container, 25.0);
    progression->setProcess(std::move(process));
    progression->setExportProgression(std::move(exportProgression));
    return progression;
}

namespace {

Item::TaskProgressionPtr firstTaskProgression(const std::vector<std::shared_ptr<internal::Progression>>& children)
{
    for (auto& child : children) {
        if (auto task = std::dynamic_pointer_cast<internal::TaskProgression>(child))
            return task;
    }
    return nullptr;
}

void replaceChild(internal::CompositeProgression& composite, const Item::TaskProgressionPtr& current, Item::TaskProgressionPtr next)
{
    if (current == next)
        return;
    if (current)
        composite.remove(current);
    if (next)
        composite.add(std::move(next));
}

}

Item::TaskProgressionPtr Item::Progression::process() const
{
    return firstTaskProgression(subprogressions());
}

void Item::Progression::setProcess(TaskProgressionPtr process)
{
    replaceChild(*this, this->process(), std::move(process));
}

Item::TaskProgressionPtr Item::Progression::exportProgression() const
{
    return firstTaskProgression(m_container->subprogressions());
}

void Item::Progression::setExportProgression(TaskProgressionPtr exportProgression)
{
    replaceChild(*m_container, this->exportProgression(), std::move(exportProgression));
}

// MARK: - Item

Item::Item(ConstructionKey, std::shared_ptr<MediaCenter> center)
    : m_center(std::move(center))
{
}

Item::~Item()
{
    // The watches hold the item weakly; they end with it.
    {
        auto harkline = m_synchronized.atomic([](Synchronized& record) { return std::exchange(record.harkline, Harkline {}); });
    }
    delete m_pipes.load(std::memory_order_acquire);
}

Item::SignalPipe& Item::pipes()
{
    if (SignalPipe* made = m_pipes.load(std::memory_order_acquire))
        return *made;
    auto fresh = std::make_unique<SignalPipe>();
    SignalPipe* expected = nullptr;
    // Another thread may make them first: its pipes win and ours go.
    if (m_pipes.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *fresh.release();
    return *expected;
}

std::shared_ptr<MediaCenter> Item::centerOrDefault() const
{
    if (auto center = m_center.lock())
        return center;
    return MediaCenter::defaultInstance();
}

std::shared_ptr<Item> Item::make(std::optional<std::string> filename, ImagePtr image, std::shared_ptr<media::Provider> provider,
    std::shared_ptr<MediaCenter> center)
{
    if (!center)
        center = MediaCenter::defaultInstance();
    auto item = std::make_shared<Item>(ConstructionKey {}, center);
    item->m_synchronized.filename.set(filename ? std::move(filename) : std::optional<std::string>(center->makeDefaultFilename()));
    item->m_synchronized.image.set(std::move(image));
    if (auto urlProvider = std::dynamic_pointer_cast<media::URLProvider>(provider))
        item->process(urlProvider);
    else
        item->fail(Error::make(Error::Kind::unsupportedProvider));
    return item;
}

std::shared_ptr<Item> Item::make(MediaPtr model, std::shared_ptr<MediaCenter> center)
{
    if (!center)
        center = MediaCenter::defaultInstance();
    // One allocation for the item and its count: a library makes thousands at launch.
    auto item = std::make_shared<Item>(ConstructionKey {}, center);
    if (!model) {
        item->setModel(nullptr);
        return item;
    }
    // Read where the row keeps it: the URL itself is not needed.
    std::optional<std::string> filename;
    if (const std::string* url = model->loadedString("exportURL")) {
        filename = mediaFileName(url);
    } else {
        auto copied = model->exportURL();
        filename = mediaFileName(copied ? &*copied : nullptr);
    }
    auto duration = model->duration();
    auto fileSize = model->fileSize();
    auto id = model->objectID();
    // All in one step, as `setModel` would leave it: a new item has no errors and no
    // running work, so it is ready, and nothing observes it yet.
    item->m_synchronized.atomic([&](Synchronized& record) {
        record.filename.unwrapped() = std::move(filename);
        record.duration.unwrapped() = duration;
        record.fileSize.unwrapped() = fileSize;
        record.modelID = std::move(id);
        record.imagePending = true;
        record.state.unwrapped() = State::ready(model);
        ++record.stateGeneration;
        record.model.unwrapped() = std::move(model);
    });
    return item;
}

std::shared_ptr<Item> Item::make(std::string filename, Error error, std::shared_ptr<MediaCenter> center)
{
    if (!center)
        center = MediaCenter::defaultInstance();
    auto item = std::make_shared<Item>(ConstructionKey {}, center);
    item->m_synchronized.filename.set(std::move(filename));
    item->fail(error);
    return item;
}

std::optional<platform::store::ObjectID> Item::modelID() const
{
    return m_synchronized.atomic([](Synchronized& record) { return record.modelID; });
}

void Item::setErrors(Errors errors)
{
    [[maybe_unused]] auto old = m_synchronized.errors.swap(std::move(errors));
    updateState();
}

Item::ImagePtr Item::image() const
{
    std::optional<platform::store::ObjectID> pending;
    ImagePtr image = m_synchronized.atomic([&](Synchronized& record) {
        if (!record.image.unwrapped() && record.imagePending)
            pending = record.modelID;
        return record.image.unwrapped();
    });
    if (!pending)
        return image;
    auto loaded = loadStoredImage(*pending);
    return m_synchronized.atomic([&](Synchronized& record) {
        // A thumbnail assigned meanwhile wins over the stored one.
        if (record.imagePending) {
            record.imagePending = false;
            record.image.unwrapped() = loaded;
        }
        return record.image.unwrapped();
    });
}

bool Item::hasImage() const
{
    return m_synchronized.atomic([](Synchronized& record) { return record.image.unwrapped() || record.imagePending; });
}

Item::ImagePtr Item::loadStoredImage(const platform::store::ObjectID& id) const
{
    if (auto center = m_center.lock(); center && center->hooks().imageLoad)
        center->hooks().imageLoad(id);
    auto stack = platform::store::DataStack::defaultStack();
    if (!stack || !stack->hasStorage())
        return nullptr;
    try {
        // A connection of its own, dropped with the row: an unsafe context keeps
        // every object it has read.
        auto unsafe = stack->beginUnsafe();
        auto media = unsafe->fetchExisting<persist::Media>(id);
        auto image = media ? media->image() : nullptr;
        if (!image)
            return nullptr;
        return internal::NSImage::make({ platform::graphics::ImageRep::withImage(image) });
    } catch (const std::exception& error) {
        internal::Logger::defaultInstance()->logError([&] { return std::string("Failed to read media image with error: ") + error.what(); });
        return nullptr;
    }
}

void Item::setImage(ImagePtr image)
{
    m_synchronized.atomic([&](Synchronized& record) {
        record.image.unwrapped() = image;
        record.imagePending = false;
    });
    send(&SignalPipe::image, image);
}

void Item::setFilename(std::optional<std::string> filename)
{
    [[maybe_unused]] auto old = m_synchronized.filename.swap(filename);
    send(&SignalPipe::filename, filename);
}

void Item::setModel(MediaPtr model)
{
    std::optional<platform::store::ObjectID> id;
    if (model)
        id = model->objectID();
    MediaPtr old = m_synchronized.atomic([&](Synchronized& record) {
        record.modelID = id;
        return std::exchange(record.model.unwrapped(), std::move(model));
    });
    old.reset();
    updateState();
}

void Item::setDuration(std::optional<double> duration)
{
    m_synchronized.duration.set(duration);
    send(&SignalPipe::duration, duration);
}

void Item::setFileSize(std::optional<std::int64_t> fileSize)
{
    m_synchronized.fileSize.set(fileSize);
    send(&SignalPipe::fileSize, fileSize);
}

std::optional<std::filesystem::path> Item::documentURL() const
{
    auto model = this->model();
    return model ? mediaFilePath(model->documentURL()) : std::nullopt;
}

std::optional<std::filesystem::path> Item::exportURL() const
{
    auto model = this->model();
    return model ? mediaFilePath(model->exportURL()) : std::nullopt;
}

std::shared_ptr<Document> Item::document() const
{
    auto location = documentURL();
    if (!location)
        return nullptr;
    auto controller = platform::foundation::DocumentController::shared();
    if (!controller)
        return nullptr;
    return std::dynamic_pointer_cast<Document>(controller->document(*location));
}

Item::State Item::deriveState() const
{
    // Called with the lock held: the fields are read unwrapped.
    auto& record = m_synchronized;
    if (!record.errors.unwrapped().empty())
        return State::errored(record.errors.unwrapped());
    if (auto& progression = record.progression.unwrapped()) {
        if (auto exportProgression = progression->exportProgression())
            return State::transcoding(std::move(exportProgression));
        if (auto process = progression->process())
            return State::processing(std::move(process));
    }
    if (auto& model = record.model.unwrapped())
        return State::ready(model);
    return State::unknown();
}

void Item::updateState()
{
    std::uint64_t generation = 0;
    State replaced = State::unknown();
    State state = m_synchronized.atomic([&](Synchronized& record) {
        State derived = deriveState();
        replaced = std::exchange(record.state.unwrapped(), derived);
        generation = ++record.stateGeneration;
        return derived;
    });
    publishState(generation, std::move(state));
}

void Item::publishState(std::uint64_t generation, State state)
{
    // The derivation and its store are one critical section, the send is not: a value
    // is sent only while it is the newest stored, and a sender that finds a newer one
    // stored after its send sends that one too, so the last value sent is the state.
    for (;;) {
        bool isNewest = m_synchronized.atomic([&](Synchronized& record) { return record.stateGeneration == generation; });
        if (!isNewest)
            return;
        send(&SignalPipe::state, state);
        bool stillNewest = m_synchronized.atomic([&](Synchronized& record) {
            if (record.stateGeneration == generation)
                return true;
            generation = record.stateGeneration;
            state = record.state.unwrapped();
            return false;
        });
        if (stillNewest)
            return;
    }
}

void Item::setProgression(std::shared_ptr<Progression> progression)
{
    Harkline replaced;
    if (!progression) {
        std::shared_ptr<Progression> old = m_synchronized.atomic([&](Synchronized& record) {
            record.progress.unwrapped() = std::nullopt;
            replaced = std::exchange(record.harkline, Harkline {});
            return std::exchange(record.progression.unwrapped(), nullptr);
        });
        send(&SignalPipe::progress, std::nullopt);
        updateState();
        return;
    }

    std::weak_ptr<Item> weak = weak_from_this();
    std::weak_ptr<Progression> weakProgression = progression;
    auto watches = platform::reactive::CompositeDisposable::make();
    watches->add(progression->progressSignal().observeValues([weak](const double& progress) {
        if (auto self = weak.lock()) {
            self->m_synchronized.progress.set(progress);
            self->send(&SignalPipe::progress, progress);
        }
    }));
    auto ended = [weak, weakProgression] {
        auto self = weak.lock();
        auto progression = weakProgression.lock();
        // Only the current progression's end drops it.
        if (self && progression && self->progression() == progression)
            self->setProgression(nullptr);
    };
    watches->add(progression->stateSignal().observeValues([ended](const internal::Progression::State& state) {
        if (internal::Progression::isTerminated(state))
            ended();
    }));
    std::shared_ptr<Progression> old = m_synchronized.atomic([&](Synchronized& record) {
        replaced.progression = std::exchange(record.harkline.progression, bindle::autodispose(watches));
        return std::exchange(record.progression.unwrapped(), progression);
    });
    replaced = {};
    old.reset();
    double progress = progression->progress();
    m_synchronized.progress.set(progress);
    send(&SignalPipe::progress, progress);
    updateState();
    // Ended before the watch began.
    if (internal::Progression::isTerminated(progression->state()))
        ended();
}

void Item::fail(std::exception_ptr error)
{
    m_synchronized.errors.update([&](Errors& errors) { errors.push_back(error); });
    updateState();
    setProgression(nullptr);
    internal::Logger::defaultInstance()->logError([&] { return "Media center item has failed with error: " + media::describeError(error); });
}

// MARK: - Reactive

std::shared_ptr<Item::Property<Item::State>> Item::reactiveState()
{
    return Property<State>::make(shared_from_this(), bindle::PropertyAccessor<Item, State>::of(&Item::state, "state"), pipes().state.output);
}

std::shared_ptr<Item::Property<Item::ImagePtr>> Item::reactiveImage()
{
    return Property<ImagePtr>::make(shared_from_this(), bindle::PropertyAccessor<Item, ImagePtr>::of(&Item::image, "image"), pipes().image.output);
}

std::shared_ptr<Item::Property<std::optional<std::string>>> Item::reactiveFilename()
{
    return Property<std::optional<std::string>>::make(shared_from_this(),
        bindle::PropertyAccessor<Item, std::optional<std::string>>::of(&Item::filename, "filename"), pipes().filename.output);
}

std::shared_ptr<Item::Property<std::optional<double>>> Item::reactiveProgress()
{
    return Property<std::optional<double>>::make(shared_from_this(),
        bindle::PropertyAccessor<Item, std::optional<double>>::of(&Item::progress, "progress"), pipes().progress.output);
}

std::shared_ptr<Item::Property<std::optional<double>>> Item::reactiveDuration()
{
    return Property<std::optional<double>>::make(shared_from_this(),
        bindle::PropertyAccessor<Item, std::optional<double>>::of(&Item::duration, "duration"), pipes().duration.output);
}

std::shared_ptr<Item::Property<std::optional<std::int64_t>>> Item::reactiveFileSize()
{
    return Property<std::optional<std::int64_t>>::make(shared_from_this(),
        bindle::PropertyAccessor<Item, std::optional<std::int64_t>>::of(&Item::fileSize, "fileSize"), pipes().fileSize.output);
}

// MARK: - Processing

bindle::AutodisposablePtr Item::watchEnd(const TaskProgressionPtr& progression, const std::shared_ptr<std::atomic<bool>>& handled,
    void (Item::*finish)(const TaskProgressionPtr&))
{
    std::weak_ptr<Item> weak = weak_from_this();
    std::weak_ptr<internal::TaskProgression> weakProgression = progression;
    return bindle::autodispose(progression->stateSignal().observeValues(
        [weak, weakProgression, handled, finish](const internal::Progression::State& state) {
            if (!internal::Progression::isTerminated(state))
                return;
            auto self = weak.lock();
            auto progression = weakProgression.lock();
            if (self && progression && !handled->exchange(true))
                ((*self).*finish)(progression);
        }));
}

Item::TaskProgressionPtr Item::process(const std::shared_ptr<media::URLProvider>& provider)
{
    prepareProcessedEnd();
    auto task = MediaProcessTask::make(provider, taskQueueing());
    auto progression = internal::TaskProgression::make(task);
    // The end is handled once, by the watch or by the look below.
    auto handled = std::make_shared<std::atomic<bool>>(false);
    auto watch = watchEnd(progression, handled, &Item::finishProcessing);
    Harkline replaced;
    replaced.process = m_synchronized.atomic([&](Synchronized& record) { return std::exchange(record.harkline.process, watch); });
    replaced = {};

    if (auto current = this->progression()) {
        current->setProcess(progression);
        updateState();
    } else {
        setProgression(Progression::make(progression, nullptr));
    }
    task->start();

    // A task that had ended before its progression was made (a recording stopped
    // before its item) leaves the progression active for ever: it is no child then.
    // Its end is handled from the main queue, after the maker has listed the item
    // (a cancelled one must leave the list, not stay out of it while being added).
    if (internal::Task::isTerminated(task->state()) && !handled->exchange(true)) {
        if (!internal::Progression::isTerminated(progression->state())) {
            if (auto current = this->progression())
                current->setProcess(nullptr);
            updateState();
        }
        platform::foundation::MainQueue::async([weak = weak_from_this(), progression] {
            if (auto self = weak.lock())
                self->finishProcessing(progression);
        });
    }
    return progression;
}

void Item::finishProcessing(const TaskProgressionPtr& progression)
{
    auto task = std::dynamic_pointer_cast<MediaProcessTask>(progression->task());
    if (!task) {
        auto media = std::dynamic_pointer_cast<MediaTask>(progression->task());
        sturdel::fatal("Unexpected " + (media ? media->typeDescription() : std::string("Task")) + " task type.");
    }
    auto state = task->state();
    if (!internal::Task::isTerminated(state))
        sturdel::fatal("Provider " + std::string(internal::Task::name(state)) + " state must be terminated.");
    switch (state) {
    case internal::Task::State::failed:
        fail(Error::processTaskFailure(task->error()));
        return;
    case internal::Task::State::cancelled:
        centerOrDefault()->remove(shared_from_this());
        return;
    default:
        finishProcessed(task);
        return;
    }
}

// MARK: - Document

std::shared_ptr<MediaCenter::Item> Document::media() const
{
    for (auto& item : MediaCenter::defaultInstance()->items()) {
        if (auto document = item->document(); document.get() == this)
            return item;
    }
    return nullptr;
}

}
