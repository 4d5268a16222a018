#include "Tavro/Media/Media.Center.Item.hpp"

#include "Tavro/Media/Media.Center.Item.Actions.Filename.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Task.Export.Place.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/ModelError.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Store/DataStack.hpp"

#include <system_error>

namespace tavro {

namespace fs = std::filesystem;
using Item = MediaCenter::Item;

std::function<std::exception_ptr(std::string_view)> Item::storeWriteHook() const
{
    auto center = m_center.lock();
    return center ? center->hooks().storeWrite : nullptr;
}

exportFile::Rename Item::renameHook() const
{
    auto center = m_center.lock();
    return center ? center->hooks().rename : nullptr;
}

MediaTaskQueueing Item::taskQueueing() const
{
    auto center = m_center.lock();
    return center ? center->hooks().tasks : MediaTaskQueueing {};
}

namespace {

bool pathExists(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

}

void Item::editModel(std::string_view operation, std::function<void(persist::Media&)> edit, std::function<void(std::exception_ptr)> completion)
{
    auto id = modelID();
    auto stack = platform::store::DataStack::defaultStack();
    if (!stack || !stack->hasStorage()) {
        auto error = std::make_exception_ptr(persist::ModelError(persist::ModelError::Kind::cannotEdit));
        internal::mainly([completion, error] { completion(error); });
        return;
    }
    stack->performAsynchronous(
        [id, edit = std::move(edit), operation = std::string(operation), hook = storeWriteHook()](platform::store::Transaction& transaction) {
            if (auto error = hook ? hook(operation) : nullptr)
                std::rethrow_exception(error);
            auto media = id ? transaction.fetchExisting<persist::Media>(*id) : nullptr;
            if (!media)
                throw persist::ModelError(persist::ModelError::Kind::cannotEdit);
            edit(*media);
        },
        std::move(completion));
}

// MARK: - Rename

void Item::rename(const std::string& newName)
{
    if (filename() == newName)
        return;
    if (filenameFault(newName))
        throw Error::cannotRename(std::make_exception_ptr(Error::invalidFilename(newName)));
    auto model = this->model();
    if (!model) {
        setFilename(newName);
        return;
    }
    auto& general = Preferences::general();
    auto directory = general.outputDirectory(true, true, nullptr);
    if (!directory)
        throw Error::make(Error::Kind::unavailableOutputDirectory);
    auto current = general.accessibleURL(mediaFilePath(model->exportURL()));
    if (!current)
        throw Error::make(Error::Kind::unavailableOutputDirectory);
    auto target = *directory / newName;
    if (pathExists(target))
        throw Error::cannotRename(std::make_exception_ptr(Error::fileAlreadyExists(target)));
    bool moved = false;
    auto const move = renameHook();
    if (pathExists(*current)) {
        try {
            // Placed as an export is: across file systems the copy takes the new
            // name only once complete, so a full disk leaves no partial file there.
            exportFile::place(*current, target, move);
            moved = true;
        } catch (...) {
            throw Error::cannotRename(std::current_exception());
        }
    }

    auto oldName = filename();
    auto self = shared_from_this();
    auto targetURL = mediaFileURL(target);
    editModel(
        "rename", [targetURL](persist::Media& media) { media.setExportURL(targetURL); },
        [self, moved, current = *current, target, oldName, move](std::exception_ptr error) {
            if (!error)
                return;
            // The row still names the old place: the file and the name go back there.
            if (moved) {
                try {
                    exportFile::place(target, current, move);
                } catch (const std::exception& moveError) {
                    internal::Logger::defaultInstance()->logError([&] { return std::string("Failed to move a renamed file back with error: ") + moveError.what(); });
                }
            }
            self->setFilename(oldName);
            self->fail(Error::cannotRename(error));
        });
    setFilename(newName);
}

// MARK: - Thumbnail

void Item::updateImage()
{
    std::weak_ptr<Item> weak = weak_from_this();
    document(false, [weak](std::shared_ptr<Document> document, std::exception_ptr) {
        auto self = weak.lock();
        if (self && document)
            self->updateImage(document);
    });
}

void Item::updateImage(const std::shared_ptr<persist::Document>& document)
{
    if (!document)
        return;
    std::weak_ptr<Item> weak = weak_from_this();
    document->preview(std::nullopt, [weak](std::shared_ptr<platform::graphics::MultiImage> preview) {
        auto self = weak.lock();
        if (!self || !preview)
            return;
        auto thumbnail = internal::NSImage::filling(*preview, petrin::Size { 256, 256 });
        if (!thumbnail)
            return;
        std::shared_ptr<const platform::graphics::Image> pixels = thumbnail->cgImage();
        bool hadImage = self->image() != nullptr;
        self->setImage(thumbnail);
        auto name = self->filename().value_or("MISSING");
        self->editModel(
            "image", [pixels](persist::Media& media) { media.setImage(pixels); },
            [hadImage, name](std::exception_ptr error) {
                if (error)
                    internal::Logger::defaultInstance()->logWarning([&] { return "Failed to update " + name + " image with error: " + media::describeError(error); });
                else if (!hadImage)
                    internal::Logger::defaultInstance()->logInfo([&] { return "Successfully regenerated " + name + " image."; });
            });
    });
}

// MARK: - Document

void Item::document(bool display, DocumentCompletion completion)
{
    auto self = shared_from_this();
    internal::mainly([self, display, completion = std::move(completion)] {
        auto open = self->document();
        if (!display && open) {
            completion(open, nullptr);
            return;
        }
        auto location = open ? open->fileURL() : self->documentURL();
        if (!location) {
            completion(nullptr, std::make_exception_ptr(Error::make(Error::Kind::missingDocumentURL)));
            return;
        }
        auto controller = platform::foundation::DocumentController::shared();
        if (!controller) {
            completion(nullptr, std::make_exception_ptr(Error::make(Error::Kind::cannotOpenDocument)));
            return;
        }
        controller->openDocument(*location, display,
            [controller, completion](std::shared_ptr<platform::foundation::DocumentBase> document, bool, std::exception_ptr error) {
                // Opened without display: the caller holds the only reference.
                if (document && document->windowControllers().empty())
                    controller->removeDocument(document);
                auto typed = std::dynamic_pointer_cast<Document>(document);
                if (typed && !error)
                    completion(typed, nullptr);
                else
                    completion(nullptr, error ? error : std::make_exception_ptr(Error::make(Error::Kind::cannotOpenDocument)));
            });
    });
}

MediaExportTask::DocumentProducer Item::reactiveDocument(bool display)
{
    using Producer = MediaExportTask::DocumentProducer;
    std::weak_ptr<Item> weak = weak_from_this();
    return Producer([weak, display](const platform::reactive::Observer<std::shared_ptr<persist::Document>, std::exception_ptr>& observer,
                        const platform::reactive::LifetimePtr&) {
        auto self = weak.lock();
        if (!self) {
            observer.sendFailed(std::make_exception_ptr(Error::make(Error::Kind::cannotOpenDocument)));
            return;
        }
        self->document(display, [observer](std::shared_ptr<Document> document, std::exception_ptr error) {
            if (document) {
                observer.send(document);
                observer.sendCompleted();
            } else {
                observer.sendFailed(error);
            }
        });
    });
}

void Item::openEditor(QObject*)
{
    reactiveDocument(true).start();
}

void Item::dismissErrors(QObject*)
{
    setErrors({});
    auto center = centerOrDefault();
    if (state() == Status::unknown) {
        center->remove(shared_from_this());
        return;
    }
    auto model = this->model();
    if (!model)
        return;
    if (auto location = Preferences::general().accessibleURL(mediaFilePath(model->documentURL())); location && !pathExists(*location))
        center->remove(shared_from_this());
}

}
