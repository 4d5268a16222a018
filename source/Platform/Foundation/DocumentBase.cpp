#include "Platform/Foundation/DocumentBase.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

#include <algorithm>

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

fs::path normalized(const fs::path& url)
{
    auto path = fs::absolute(url).lexically_normal();
    return path.filename().empty() ? path.parent_path() : path;
}

}

// Opened once the state of a save has been taken, or when the save ends.
struct DocumentBase::Gate {
    std::mutex mutex;
    std::condition_variable condition;
    bool isOpen = false;

    void open()
    {
        {
            std::lock_guard guard(mutex);
            isOpen = true;
        }
        condition.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(mutex);
        condition.wait(guard, [this] { return isOpen; });
    }
};

DocumentBase::DocumentBase()
    : m_queue(SerialQueue::make("Document"))
{
}

DocumentBase::~DocumentBase() = default;

std::optional<fs::path> DocumentBase::fileURL() const
{
    std::lock_guard guard(m_mutex);
    return m_fileURL;
}

void DocumentBase::setFileURL(std::optional<fs::path> url)
{
    std::lock_guard guard(m_mutex);
    m_fileURL = std::move(url);
}

std::string DocumentBase::fileType() const
{
    std::lock_guard guard(m_mutex);
    return m_fileType;
}

void DocumentBase::setFileType(std::string type)
{
    std::lock_guard guard(m_mutex);
    m_fileType = std::move(type);
}

void DocumentBase::addWindowController(const std::shared_ptr<DocumentWindowController>& controller)
{
    tell(Invocation::addWindowController);
    {
        std::lock_guard guard(m_mutex);
        if (std::find(m_windowControllers.begin(), m_windowControllers.end(), controller) != m_windowControllers.end())
            return;
        m_windowControllers.push_back(controller);
    }
    if (controller)
        controller->setOwningDocument(weak_from_this());
}

void DocumentBase::close()
{
    std::vector<std::shared_ptr<DocumentWindowController>> controllers;
    {
        std::lock_guard guard(m_mutex);
        controllers.swap(m_windowControllers);
    }
    for (auto& controller : controllers)
        controller->setOwningDocument({});
    if (auto controller = DocumentController::shared())
        controller->removeDocument(shared_from_this());
}

void DocumentBase::removeWindowController(const std::shared_ptr<DocumentWindowController>& controller)
{
    std::size_t removed = 0;
    {
        std::lock_guard guard(m_mutex);
        removed = std::erase(m_windowControllers, controller);
    }
    if (controller && removed)
        controller->setOwningDocument({});
}

void DocumentBase::showWindows()
{
    for (const auto& controller : windowControllers()) {
        if (controller)
            controller->showDocumentWindow();
    }
}

std::vector<std::shared_ptr<DocumentWindowController>> DocumentBase::windowControllers() const
{
    std::lock_guard guard(m_mutex);
    return m_windowControllers;
}

void DocumentBase::save(const fs::path& url, const std::string& type, SaveOperation operation, Completion completion)
{
    auto self = shared_from_this();
    auto run = [self, url, type, operation, completion = std::move(completion)](const std::shared_ptr<Gate>& gate) {
        std::exception_ptr error;
        try {
            self->writeSafely(url, type, operation);
            if (operation != SaveOperation::saveTo)
                self->setFileURL(url);
        } catch (...) {
            error = std::current_exception();
        }
        if (gate)
            gate->open();
        if (completion)
            MainQueue::async([completion, error] { completion(error); });
    };
    if (!canAsynchronouslyWrite(url, type, operation) || m_queue->isCurrent()) {
        run(nullptr);
        return;
    }
    auto gate = std::make_shared<Gate>();
    m_queue->async([self, gate, run] {
        {
            std::lock_guard guard(self->m_mutex);
            self->m_gate = gate;
        }
        run(gate);
        std::lock_guard guard(self->m_mutex);
        self->m_gate = nullptr;
    });
    gate->wait();
}

void DocumentBase::writeSafely(const fs::path& url, const std::string& type, SaveOperation operation)
{
    tell(Invocation::writeSafely);
    writeSafelyToURL(url, type, operation);
}

void DocumentBase::writeSafelyToURL(const fs::path& url, const std::string& type, SaveOperation)
{
    auto wrapper = fileWrapper(type);
    // Files that come unchanged from the document's own place are linked, not copied.
    auto original = fileURL();
    std::error_code error;
    if (!original && fs::exists(url, error))
        original = url;
    wrapper->write(url, original);
}

void DocumentBase::read(const fs::path& url, const std::string& type)
{
    readFromURL(url, type);
}

void DocumentBase::readFromURL(const fs::path& url, const std::string& type)
{
    read(FileWrapper::make(url), type);
}

void DocumentBase::read(const std::shared_ptr<FileWrapper>& wrapper, const std::string& type)
{
    tell(Invocation::readFromFileWrapper);
    readFromFileWrapper(wrapper, type);
}

void DocumentBase::unblockUserInteraction()
{
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard guard(m_mutex);
        gate = m_gate;
    }
    if (gate)
        gate->open();
}

std::vector<std::string> DocumentBase::writableTypes(SaveOperation) const
{
    auto type = fileType();
    return { type.empty() ? std::string("Document") : type };
}

bool DocumentBase::canAsynchronouslyWrite(const fs::path&, const std::string&, SaveOperation) const
{
    return false;
}

void DocumentBase::updateChangeCount(ChangeType)
{
}

std::uint64_t DocumentBase::observeInvocations(std::function<void(Invocation)> observer)
{
    std::lock_guard guard(m_mutex);
    auto token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void DocumentBase::removeInvocationObserver(std::uint64_t token)
{
    std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void DocumentBase::tell(Invocation invocation)
{
    std::vector<std::function<void(Invocation)>> observers;
    {
        std::lock_guard guard(m_mutex);
        for (auto& entry : m_observers)
            observers.push_back(entry.second);
    }
    for (auto& observer : observers)
        observer(invocation);
}

namespace {

std::mutex sharedMutex;
std::shared_ptr<DocumentController> sharedController;

}

std::shared_ptr<DocumentController> DocumentController::make(Factory factory)
{
    auto controller = std::shared_ptr<DocumentController>(new DocumentController());
    controller->setFactory(std::move(factory));
    installIfNone(controller);
    return controller;
}

std::shared_ptr<DocumentController> DocumentController::shared()
{
    {
        std::lock_guard guard(sharedMutex);
        if (sharedController)
            return sharedController;
    }
    return make();
}

void DocumentController::setShared(std::shared_ptr<DocumentController> controller)
{
    std::lock_guard guard(sharedMutex);
    sharedController = std::move(controller);
}

void DocumentController::installIfNone(const std::shared_ptr<DocumentController>& controller)
{
    std::lock_guard guard(sharedMutex);
    if (!sharedController)
        sharedController = controller;
}

void DocumentController::setFactory(Factory factory)
{
    std::lock_guard guard(m_mutex);
    m_factory = std::move(factory);
}

std::vector<std::shared_ptr<DocumentBase>> DocumentController::documents() const
{
    std::lock_guard guard(m_mutex);
    return m_documents;
}

void DocumentController::addDocument(const std::shared_ptr<DocumentBase>& document)
{
    std::lock_guard guard(m_mutex);
    if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
        m_documents.push_back(document);
}

void DocumentController::removeDocument(const std::shared_ptr<DocumentBase>& document)
{
    std::lock_guard guard(m_mutex);
    std::erase(m_documents, document);
}

std::shared_ptr<DocumentBase> DocumentController::document(const fs::path& url) const
{
    auto wanted = normalized(url);
    for (auto& document : documents()) {
        if (auto location = document->fileURL(); location && normalized(*location) == wanted)
            return document;
    }
    return nullptr;
}

void DocumentController::openDocument(const fs::path& url, bool display, OpenCompletion completion)
{
    if (auto open = document(url)) {
        MainQueue::async([open, display, completion] {
            if (display)
                open->showWindows();
            if (completion)
                completion(open, true, nullptr);
        });
        return;
    }
    Factory factory;
    {
        std::lock_guard guard(m_mutex);
        factory = m_factory;
    }
    auto self = shared_from_this();
    ThreadPool::shared()->post([self, url, display, factory, completion] {
        std::shared_ptr<DocumentBase> document;
        std::exception_ptr error;
        try {
            if (!factory)
                throw std::logic_error("The document controller has no document type to open.");
            document = factory();
            document->setFileURL(url);
            document->read(url, document->fileType());
        } catch (...) {
            error = std::current_exception();
            document = nullptr;
        }
        MainQueue::async([self, document, display, error, completion] {
            if (document)
                self->addDocument(document);
            if (document && display) {
                document->makeWindowControllers();
                document->showWindows();
            }
            if (completion)
                completion(document, false, error);
        });
    });
}

}
