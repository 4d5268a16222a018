#pragma once

#include "Platform/Foundation/FileWrapper.hpp"

#include <any>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

class SerialQueue;
class DocumentBase;

// What a document needs of a window that shows it; the UI layer implements it.
class DocumentWindowController {
public:
    virtual ~DocumentWindowController() = default;
    // Shows the window in front; the document's showWindows calls it. Nothing by default.
    virtual void showDocumentWindow() { }
    // Told when a document adds this controller, and with nothing when it removes it.
    virtual void setOwningDocument(std::weak_ptr<DocumentBase>) { }
    // False while the window has no content view controller.
    virtual bool hasContentViewController() const = 0;
    virtual std::any representedObject() const = 0;
    virtual void setRepresentedObject(std::any object) = 0;
};

enum class SaveOperation { save, saveAs, saveTo, autosaveInPlace, autosaveElsewhere };
enum class ChangeType { done, undone, redone, cleared };

// The base of a document kept in a file or package: its location, its windows,
// saving (the state taken on the calling thread, written on the document's serial
// queue) and reading (any thread).
//
// Subclasses override the protected hooks; the public entry points around them tell
// invocation observers first. Made in two phases: construct, then `make`'s caller
// uses it; no virtual is called from a constructor. The location and the window
// list are under the document's mutex; any thread.
class DocumentBase : public std::enable_shared_from_this<DocumentBase> {
public:
    // The entry points that invocation observers are told of, at their start.
    enum class Invocation { addWindowController, writeSafely, readFromFileWrapper };
    using Completion = std::function<void(std::exception_ptr)>;

    virtual ~DocumentBase();
    DocumentBase(const DocumentBase&) = delete;
    DocumentBase& operator=(const DocumentBase&) = delete;

    std::optional<std::filesystem::path> fileURL() const;
    void setFileURL(std::optional<std::filesystem::path> url);
    std::string fileType() const;
    void setFileType(std::string type);

    void addWindowController(const std::shared_ptr<DocumentWindowController>& controller);
    void removeWindowController(const std::shared_ptr<DocumentWindowController>& controller);
    std::vector<std::shared_ptr<DocumentWindowController>> windowControllers() const;
    // Makes the windows that show the document and adds their controllers; the
    // document controller calls it on the main thread when it opens a document for
    // display. Nothing by default.
    virtual void makeWindowControllers() { }
    // Shows the window of each window controller (main thread).
    virtual void showWindows();
    // Ends the document's life in the application: out of the shared controller's list,
    // its window controllers dropped. Subclasses also stop pending work (autosave).
    virtual void close();

    // Writes the document to `url`: on its serial queue when it can write
    // asynchronously (the caller then waits only until `unblockUserInteraction()`),
    // else on the calling thread. A save other than `saveTo` moves `fileURL` to
    // `url`. The completion runs on the main thread with the error, if any.
    void save(const std::filesystem::path& url, const std::string& type, SaveOperation operation, Completion completion);
    // `fileWrapper(type)` written crash-safely to `url`.
    void writeSafely(const std::filesystem::path& url, const std::string& type, SaveOperation operation);
    // Reads the wrapper of `url`; throws the platform's error or the subclass's.
    void read(const std::filesystem::path& url, const std::string& type);
    void read(const std::shared_ptr<FileWrapper>& wrapper, const std::string& type);

    // Lets a caller waiting in `save` go on: the state to write has been taken.
    void unblockUserInteraction();

    virtual std::shared_ptr<FileWrapper> fileWrapper(const std::string& type) = 0;
    virtual std::vector<std::string> writableTypes(SaveOperation operation) const;
    virtual bool canAsynchronouslyWrite(const std::filesystem::path& url, const std::string& type, SaveOperation operation) const;
    virtual void updateChangeCount(ChangeType change);

    // Observers of the entry points, told on the invoking thread before the work.
    std::uint64_t observeInvocations(std::function<void(Invocation)> observer);
    void removeInvocationObserver(std::uint64_t token);

    // The document's serial queue, on which asynchronous saves run.
    const std::shared_ptr<SerialQueue>& queue() const { return m_queue; }

protected:
    DocumentBase();

    virtual void writeSafelyToURL(const std::filesystem::path& url, const std::string& type, SaveOperation operation);
    virtual void readFromURL(const std::filesystem::path& url, const std::string& type);
    virtual void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const std::string& type) = 0;

private:
    struct Gate;
    void tell(Invocation invocation);

    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_fileURL;
    std::string m_fileType;
    std::vector<std::shared_ptr<DocumentWindowController>> m_windowControllers;
    std::vector<std::pair<std::uint64_t, std::function<void(Invocation)>>> m_observers;
    std::uint64_t m_nextToken = 1;
    std::shared_ptr<Gate> m_gate;
    const std::shared_ptr<SerialQueue> m_queue;
};

// Keeps the open documents and opens more. The first controller made with `make`
// (or installed) is the shared one. Any thread; opening reads on a worker.
class DocumentController : public std::enable_shared_from_this<DocumentController> {
public:
    using Factory = std::function<std::shared_ptr<DocumentBase>()>;
    using OpenCompletion = std::function<void(std::shared_ptr<DocumentBase> document, bool wasOpen, std::exception_ptr error)>;

    static std::shared_ptr<DocumentController> make(Factory factory = {});
    static std::shared_ptr<DocumentController> shared();
    // Installs `controller` as the shared one (null clears it, for tests).
    static void setShared(std::shared_ptr<DocumentController> controller);

    virtual ~DocumentController() = default;

    void setFactory(Factory factory);
    std::vector<std::shared_ptr<DocumentBase>> documents() const;
    void addDocument(const std::shared_ptr<DocumentBase>& document);
    void removeDocument(const std::shared_ptr<DocumentBase>& document);
    std::shared_ptr<DocumentBase> document(const std::filesystem::path& url) const;
    // An open document of `url` at once; else one made by the factory and read on a
    // worker, then added. With `display`, a document read now makes its window
    // controllers, and every document opened shows its windows, on the main thread
    // before the completion, which runs there too.
    void openDocument(const std::filesystem::path& url, bool display, OpenCompletion completion);
    virtual std::size_t maximumRecentDocumentCount() const { return 10; }

protected:
    DocumentController() = default;
    static void installIfNone(const std::shared_ptr<DocumentController>& controller);

private:
    mutable std::mutex m_mutex;
    Factory m_factory;
    std::vector<std::shared_ptr<DocumentBase>> m_documents;
};

}
