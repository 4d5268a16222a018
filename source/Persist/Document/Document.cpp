#include "Persist/Document/Document.hpp"

// Before any Qt header, whose `signals` macro it would meet.
#include "Platform/Reactive/Reactive.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Internal/Extension/Image.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Petrin/Foundation/TimerSchedule.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Renderer/RendererRequest.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Sturdel/Once.hpp"

#include <charconv>
#include <mutex>

namespace persist {

namespace fs = std::filesystem;
using platform::foundation::SaveOperation;
using platform::reactive::NoError;
using platform::reactive::Unit;

namespace {

// The debounce timers of the application: one-shot timers on the main thread's
// event loop, whichever thread asks (a reader's worker has no event loop).
class MainThreadTimerScheduler final : public platform::reactive::DateScheduler {
public:
    platform::reactive::DisposablePtr schedule(std::function<void()> action) override
    {
        return scheduleAfter(std::chrono::nanoseconds(0), std::move(action));
    }

    platform::reactive::DisposablePtr scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action) override
    {
        struct Cell {
            std::mutex mutex;
            bool isCancelled = false;
            std::shared_ptr<platform::foundation::Timer> timer;
        };
        auto cell = std::make_shared<Cell>();
        auto start = [cell, delay, action = std::move(action)] {
            std::lock_guard guard(cell->mutex);
            if (!cell->isCancelled)
                cell->timer = petrin::TimerSchedule::scheduleWithDelay(std::chrono::duration<double>(delay).count(), action);
        };
        if (platform::foundation::MainQueue::isMainThread())
            start();
        else
            platform::foundation::MainQueue::async(std::move(start));
        return platform::reactive::ActionDisposable::make([cell] {
            std::lock_guard guard(cell->mutex);
            cell->isCancelled = true;
            if (cell->timer)
                cell->timer->invalidate();
        });
    }
};

// An unreadable configuration never fails a read: it is the empty one, and the
// file's bytes are handed back so that saving keeps them.
Document::Configuration configurationOrEmpty(const document::PackageFileWrapper& package, std::optional<std::vector<std::uint8_t>>& unreadable)
{
    unreadable.reset();
    try {
        if (auto configuration = package.configuration())
            return *configuration;
    } catch (const std::exception& error) {
        if (auto child = document::fileWrapper(package, document::File::configuration))
            unreadable = child->regularFileContents();
        internal::Logger::defaultInstance()->logWarning([&] {
            return std::string("The document's configuration cannot be read and is kept as it is: ") + error.what();
        });
    }
    return Document::Configuration {};
}

// The shortest text that reads back, with at least one decimal ("1280.0").
std::string shortest(double value)
{
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

std::string oneDecimal(double value)
{
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

}

Document::Document(platform::reactive::DateSchedulerPtr autosaveScheduler)
    : m_autosaveScheduler(autosaveScheduler ? std::move(autosaveScheduler) : std::make_shared<MainThreadTimerScheduler>())
    , m_transcodeQueue(platform::foundation::SerialQueue::make("Document"))
{
}

Document::~Document()
{
    if (auto timer = m_synchronized.autosaveTimer.get())
        timer->dispose();
}

std::shared_ptr<Document> Document::make(platform::reactive::DateSchedulerPtr autosaveScheduler)
{
    return std::shared_ptr<Document>(new Document(std::move(autosaveScheduler)));
}

std::shared_ptr<Document> Document::make(std::shared_ptr<studio::Composition> composition, std::optional<Configuration> configuration,
    platform::reactive::DateSchedulerPtr autosaveScheduler)
{
    auto document = make(std::move(autosaveScheduler));
    document->setComposition(std::move(composition));
    document->setConfiguration(std::move(configuration));
    return document;
}

std::shared_ptr<studio::Composition> Document::composition() const
{
    return m_synchronized.composition.get();
}

void Document::setComposition(std::shared_ptr<studio::Composition> composition)
{
    if (m_synchronized.composition.get() == composition)
        return;
    m_synchronized.composition.set(composition);
    if (composition) {
        auto reactive = composition->reactive();
        auto changes = platform::reactive::Signal<Unit, NoError>::merge(
            { composition->compositionDidChange(), composition->configurationDidChange(), reactive.tracks->changed(), reactive.storylines->changed() });
        std::weak_ptr<Document> weak = std::static_pointer_cast<Document>(shared_from_this());
        m_harkline.set(bindle::autodispose(changes.observeValues([weak](const Unit&) {
            if (auto self = weak.lock())
                self->autosave(0.25);
        })));
    } else {
        m_harkline.set(nullptr);
    }
    for (auto& controller : windowControllers()) {
        if (controller->hasContentViewController())
            controller->setRepresentedObject(std::any(composition));
    }
    autosave(0.1);
}

std::optional<Document::Configuration> Document::configuration() const
{
    return m_synchronized.configuration.get();
}

void Document::setConfiguration(std::optional<Configuration> configuration)
{
    if (m_synchronized.configuration.get() == configuration)
        return;
    m_synchronized.configuration.set(std::move(configuration));
    m_synchronized.unreadableConfiguration.set(std::nullopt);
    autosave(0.5);
}

bool Document::needsAutosave() const
{
    return m_synchronized.needsAutosave.get();
}

std::shared_ptr<Document::PackageFileWrapper> Document::packageFileWrapper() const
{
    return m_synchronized.fileWrapper.get();
}

void Document::autosave(double debounce)
{
    m_synchronized.needsAutosave.set(true);
    std::weak_ptr<Document> weak = std::static_pointer_cast<Document>(shared_from_this());
    auto timer = m_autosaveScheduler->scheduleAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(debounce)), [weak] {
        if (auto self = weak.lock())
            self->autosaveIfNeeded();
    });
    // Only the most recent debounce may fire.
    if (auto previous = m_synchronized.autosaveTimer.swap(timer); previous && previous != timer)
        previous->dispose();
}

void Document::close()
{
    if (auto timer = m_synchronized.autosaveTimer.swap(nullptr))
        timer->dispose();
    m_synchronized.needsAutosave.set(false);
    DocumentBase::close();
}

void Document::autosaveIfNeeded()
{
    if (needsAutosave())
        autosave(AutosaveCompletion {});
}

void Document::autosave(AutosaveCompletion completion)
{
    auto url = fileURL();
    auto types = writableTypes(SaveOperation::autosaveInPlace);
    if (!url || types.empty()) {
        // The caller may wait on the completion: tell it, and keep the change pending.
        if (completion)
            completion(std::make_exception_ptr(DocumentLocationError()));
        return;
    }
    m_synchronized.needsAutosave.set(false);
    save(*url, types.front(), SaveOperation::autosaveInPlace, [completion = std::move(completion)](std::exception_ptr error) {
        if (error)
            internal::Logger::defaultInstance()->logError([&error] { return "Encountered an error during document autosaving: " + media::describeError(error); });
        if (completion)
            completion(error);
    });
}

void Document::updateChangeCount(platform::foundation::ChangeType)
{
    autosaveIfNeeded();
}

std::shared_ptr<platform::foundation::FileWrapper> Document::fileWrapper(const std::string&)
{
    auto current = m_synchronized.fileWrapper.get();
    auto wrapper = PackageFileWrapper::make(std::nullopt, current ? std::optional(current->audiovisualFileWrappers()) : std::nullopt);
    auto composition = this->composition();
    auto configuration = this->configuration();
    unblockUserInteraction();
    wrapper->wrap(composition ? *composition : *studio::Composition::make());
    if (auto kept = m_synchronized.unreadableConfiguration.get()) {
        auto file = platform::foundation::FileWrapper::makeRegularFile(std::move(*kept));
        file->setPreferredFilename(document::File::configuration.rawValue);
        wrapper->addFileWrapper(file);
    } else {
        wrapper->wrap(configuration.value_or(Configuration {}));
    }
    m_synchronized.fileWrapper.set(wrapper);
    return wrapper;
}

void Document::writeSafelyToURL(const fs::path& url, const std::string& type, SaveOperation operation)
{
    DocumentBase::writeSafelyToURL(url, type, operation);
    if (auto wrapper = m_synchronized.fileWrapper.get())
        wrapper->setURL(url);
}

void Document::readFromURL(const fs::path& url, const std::string& type)
{
    read(PackageFileWrapper::make(url), type);
}

void Document::readFromFileWrapper(const std::shared_ptr<platform::foundation::FileWrapper>& wrapper, const std::string&)
{
    auto package = std::dynamic_pointer_cast<PackageFileWrapper>(wrapper);
    if (!package)
        throw ReadError(ReadError::Kind::invalidFileWrapper);
    std::shared_ptr<studio::Composition> composition;
    try {
        composition = package->composition();
    } catch (...) {
        auto error = std::current_exception();
        internal::Logger::defaultInstance()->logError([&error] { return "Document failed to read: " + media::describeError(error); });
        throw;
    }
    std::optional<std::vector<std::uint8_t>> unreadable;
    auto configuration = configurationOrEmpty(*package, unreadable);
    m_synchronized.fileWrapper.set(package);
    setComposition(std::move(composition));
    setConfiguration(std::move(configuration));
    m_synchronized.unreadableConfiguration.set(std::move(unreadable));
    // What was just read is what the package holds: nothing to write back. A save
    // here would also cut short a transcode started right after opening.
    if (auto timer = m_synchronized.autosaveTimer.swap(nullptr))
        timer->dispose();
    m_synchronized.needsAutosave.set(false);
}

std::string Document::description() const
{
    std::string size = "nil", fps = "nil", duration = "nil";
    if (auto composition = this->composition()) {
        auto value = composition->size();
        size = "<w:" + shortest(value.width) + " h:" + shortest(value.height) + " @" + shortest(value.pixelDensity) + ">";
        fps = oneDecimal(composition->frameRate());
        duration = oneDecimal(composition->time().duration) + "s";
    }
    return "Document(size: " + size + ", fps: " + fps + ", duration: " + duration + ")";
}

void Document::preview(std::optional<double> time, PreviewHandler handler)
{
    auto composition = this->composition();
    if (!composition) {
        handler(nullptr);
        return;
    }
    auto renderer = studio::Renderer::make(composition, nullptr, true);
    auto once = std::make_shared<sturdel::Once>();
    auto request = renderer->render(time.value_or(composition->time().start));
    auto finish = [renderer, once, handler, request] {
        once->run([&] {
            auto render = request->render();
            handler(render ? internal::NSImage::make(render->image, std::nullopt) : nullptr);
        });
    };
    auto reactive = request->reactive();
    auto disposable = platform::reactive::Signal<Unit, NoError>::merge({ reactive.didFinish, reactive.didCancel }).observeValues([finish](const Unit&) { finish(); });
    // The request may have ended before the observer was attached.
    if (!disposable || studio::Request::isTerminated(request->status()))
        finish();
}

bool Document::isPresented() const
{
    if (!windowControllers().empty())
        return true;
    auto wrapper = packageFileWrapper();
    auto url = wrapper ? wrapper->url() : std::nullopt;
    if (!url)
        return false;
    auto open = platform::foundation::DocumentController::shared()->document(*url);
    return open && !open->windowControllers().empty();
}

std::shared_ptr<DocumentController> DocumentController::make()
{
    auto controller = std::shared_ptr<DocumentController>(new DocumentController());
    controller->setFactory([] { return Document::make(); });
    installIfNone(controller);
    return controller;
}

}
