#include "Tavro/Media/Media.Center.Item.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Sturdel/Fatal.hpp"

#include <QWidget>

#include <atomic>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;
using Item = MediaCenter::Item;

namespace {

// The window a folder chooser opens over: the sender when it is a window, a view's
// window, a view controller's view's window, else none.
std::shared_ptr<platform::ui::Window> parentWindow(QObject* sender)
{
    if (!sender)
        return nullptr;
    QWidget* widget = nullptr;
    if (auto* window = qobject_cast<platform::ui::Window*>(sender))
        widget = window;
    else if (auto* view = qobject_cast<QWidget*>(sender))
        widget = view->window();
    else if (auto* controller = dynamic_cast<platform::ui::ViewController*>(sender); controller && controller->view())
        widget = controller->view()->window();
    auto* window = qobject_cast<platform::ui::Window*>(widget);
    return window ? std::dynamic_pointer_cast<platform::ui::Window>(platform::ui::sharedHandle(window)) : nullptr;
}

// The size of the file as it is now, never a cached figure.
std::optional<std::int64_t> uncachedFileSize(const fs::path& url)
{
    std::error_code error;
    auto size = fs::file_size(url, error);
    if (error)
        return std::nullopt;
    return static_cast<std::int64_t>(size);
}

}

void Item::createExport(QObject* sender, Format format, ExportCompletion completion)
{
    auto window = parentWindow(sender);
    auto failWith = [&](Error::Kind kind) {
        auto error = std::make_exception_ptr(Error::make(kind));
        fail(error);
        if (completion)
            completion(nullptr, error);
    };
    auto name = filename();
    if (!name) {
        failWith(Error::Kind::missingFilename);
        return;
    }
    auto directory = Preferences::general().outputDirectory(true, true, window);
    if (!directory) {
        failWith(Error::Kind::missingOutputURL);
        return;
    }
    // The task is given the file itself: with the folder as its fallback it would
    // clear "the destination", the output folder, on a cancel.
    auto url = (*directory / *name).replace_extension(std::string(format.fileExtension()));
    auto progression = startExport(reactiveDocument(false), format, url);
    if (completion)
        completion(progression, nullptr);
}

Item::TaskProgressionPtr Item::startExport(MediaExportTask::DocumentProducer document, Format format, fs::path url)
{
    std::weak_ptr<MediaExportTaskDelegate> delegate = std::static_pointer_cast<MediaExportTaskDelegate>(shared_from_this());
    MediaExportTask::Hooks hooks;
    hooks.queueing = taskQueueing();
    auto task = MediaExportTask::make(delegate, std::move(document), format, std::move(url), std::move(hooks));
    auto progression = internal::TaskProgression::make(task);
    auto watch = watchEnd(progression, std::make_shared<std::atomic<bool>>(false), &Item::finishExporting);
    // Replacing the watch ends the one on an earlier export: its end changes nothing.
    Harkline replaced;
    replaced.exportWatch = m_synchronized.atomic([&](Synchronized& record) { return std::exchange(record.harkline.exportWatch, watch); });
    replaced = {};

    auto current = this->progression();
    if (current && !internal::Progression::isTerminated(current->state())) {
        current->setExportProgression(progression);
        updateState();
    } else {
        setProgression(Progression::make(nullptr, progression));
    }
    task->start();
    return progression;
}

void Item::finishExporting(const TaskProgressionPtr& progression)
{
    auto task = std::dynamic_pointer_cast<MediaExportTask>(progression->task());
    if (!task) {
        auto media = std::dynamic_pointer_cast<MediaTask>(progression->task());
        sturdel::fatal("Unexpected " + (media ? media->typeDescription() : std::string("Task")) + " task type.");
    }
    auto state = task->state();
    if (!internal::Task::isTerminated(state))
        sturdel::fatal("Transcoder " + std::string(internal::Task::name(state)) + " state must be terminated.");
    if (state == internal::Task::State::failed) {
        fail(Error::exportTaskFailure(task->error()));
        return;
    }
    if (state != internal::Task::State::finished)
        return;
    // The entity is the main thread's.
    auto self = shared_from_this();
    internal::mainly([self] {
        auto model = self->model();
        if (!model)
            return;
        auto exportURL = model->exportURL();
        auto location = mediaFilePath(exportURL);
        auto size = location ? uncachedFileSize(*location) : std::nullopt;
        self->setFileSize(size);
        // The export location is written again with the size, so its observers hear of
        // the new file at the commit.
        self->editModel(
            "export",
            [size, exportURL](persist::Media& media) {
                media.setFileSize(size);
                if (exportURL)
                    media.setExportURL(*exportURL);
            },
            [self](std::exception_ptr error) {
                if (error)
                    self->fail(Error::cannotSaveMedia(error));
            });
    });
}

fs::path Item::url(const MediaExportTask& task)
{
    // Asked on a transcoder's thread: no folder chooser here, it was offered when the
    // export was created.
    auto name = filename();
    if (name) {
        if (auto directory = Preferences::general().outputDirectory(true, false, nullptr))
            return *directory / *name;
    }
    return task.url();
}

void Item::mediaExportTask(const MediaExportTask&, const std::shared_ptr<persist::Document>& document)
{
    auto composition = document ? document->composition() : nullptr;
    if (!composition)
        throw Error::make(Error::Kind::missingDocumentComposition);
    auto duration = composition->time().duration;
    setDuration(duration);
    setFileSize(std::nullopt);
    updateImage(document);
    std::weak_ptr<Item> weak = weak_from_this();
    editModel(
        "willExport",
        [duration](persist::Media& media) {
            media.setDuration(duration);
            media.setFileSize(std::nullopt);
        },
        [weak](std::exception_ptr error) {
            if (auto self = weak.lock(); self && error)
                self->fail(error);
        });
}

}
