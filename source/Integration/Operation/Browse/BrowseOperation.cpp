#include "Integration/Operation/Browse/BrowseOperation.hpp"

#include <QCollator>

#include <algorithm>
#include <set>

namespace integration {

namespace network = platform::network;

std::vector<Folder::Handle> sortedByName(std::vector<Folder::Handle> folders)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(folders.begin(), folders.end(), [&](const Folder::Handle& a, const Folder::Handle& b) {
        return collator.compare(QString::fromStdString(a->name()), QString::fromStdString(b->name())) < 0;
    });
    return folders;
}

BrowseOperation::BrowseOperation(Folder::Handle folder, int depth, Credential credential, Service service)
    : CloudOperation(std::move(credential), service)
    , m_requests({}, lock())
    , m_folder(std::move(folder))
    , m_depth(depth)
{
}

BrowseOperation::~BrowseOperation() = default;

std::vector<std::shared_ptr<network::DataRequest>> BrowseOperation::requests() const
{
    return m_requests.get();
}

std::shared_ptr<network::DataRequest> BrowseOperation::add(const std::shared_ptr<network::DataRequest>& request)
{
    bool added = lock()->locked([&] {
        auto& list = m_requests.unwrapped();
        if (std::find(list.begin(), list.end(), request) != list.end())
            return false;
        list.push_back(request);
        return true;
    });
    if (!added)
        return request;
    std::weak_ptr<BrowseOperation> weakSelf = std::static_pointer_cast<BrowseOperation>(shared_from_this());
    std::weak_ptr<network::DataRequest> weakRequest = request;
    request->response(network::mainQueue(), [weakSelf, weakRequest](const network::HttpResponse&) {
        auto self = weakSelf.lock();
        auto delivered = weakRequest.lock();
        if (self && delivered)
            self->remove(delivered);
    });
    // A cancel racing this registration would not have seen the request.
    if (state().isCancelled())
        request->cancel();
    return request;
}

std::shared_ptr<network::DataRequest> BrowseOperation::remove(const std::shared_ptr<network::DataRequest>& request)
{
    lock()->locked([&] {
        auto& list = m_requests.unwrapped();
        auto found = std::find(list.begin(), list.end(), request);
        if (found != list.end())
            list.erase(found);
    });
    return request;
}

void BrowseOperation::list(const std::optional<std::string>&, int, const Credential&, Completion)
{
    m_folder->setChildren({}, false);
    finishWith(m_folder);
}

void BrowseOperation::list(const Addresses& folders, int depth, const Credential& credential, Completion completion)
{
    std::vector<Folder::Handle> plain;
    plain.reserve(folders.size());
    for (const auto& entry : folders)
        plain.push_back(entry.first);
    auto sorted = sortedByName(std::move(plain));
    if (folders.empty() || depth == 0) {
        completion(sorted);
        return;
    }
    auto outstanding = std::make_shared<std::set<const Folder*>>();
    for (const auto& entry : folders)
        outstanding->insert(entry.first.get());
    int childDepth = depth > 0 ? depth - 1 : depth;
    for (const auto& [folder, address] : folders) {
        list(address, childDepth, credential, [folder, outstanding, sorted, completion](const std::vector<Folder::Handle>& children) {
            folder->setChildren(children, true);
            outstanding->erase(folder.get());
            if (outstanding->empty())
                completion(sorted);
        });
    }
}

void BrowseOperation::failWith(const network::StringResponse& response)
{
    failWith(std::make_shared<CloudOperationError>(Error::response(describeError(response))));
}

void BrowseOperation::willCancel()
{
    CloudOperation::willCancel();
    for (const auto& request : m_requests.get())
        request->cancel();
}

void BrowseOperation::afterCancel()
{
    // A running listing that was cancelled leaves its queue now: its requests are
    // cancelled and every late response is dropped. One not yet started is ended
    // by its queue.
    if (isExecuting())
        finish();
}

void BrowseOperation::start(const Credential& credential)
{
    // Cancelled during the token renewal: nothing is listed.
    if (state().isCancelled())
        return;
    auto self = std::static_pointer_cast<BrowseOperation>(shared_from_this());
    list(m_folder->id(), m_depth, credential, [self](const std::vector<Folder::Handle>& children) {
        self->m_folder->setChildren(children, true);
        self->finishWith(self->m_folder);
    });
}

}
