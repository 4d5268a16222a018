#include "Studio/Studio/RequestOperation.hpp"

#include "Studio/Extension/Operation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"

namespace studio {

std::shared_ptr<RequestOperation> RequestOperation::make(std::shared_ptr<Request> request)
{
    auto operation = std::shared_ptr<RequestOperation>(new RequestOperation(std::move(request)));
    operation->tie();
    return operation;
}

std::shared_ptr<RequestOperation> RequestOperation::make(std::shared_ptr<Request> request, Importance importance)
{
    auto operation = make(std::move(request));
    applyImportance(importance, *operation);
    return operation;
}

void RequestOperation::tie()
{
    auto observations = platform::reactive::CompositeDisposable::make();
    std::weak_ptr<RequestOperation> weakSelf = std::static_pointer_cast<RequestOperation>(shared_from_this());
    *observations += m_request->reactive().didCancel.observeValues([weakSelf](const platform::reactive::Unit&) {
        auto self = weakSelf.lock();
        if (self && !self->isCancelled() && !self->isFinished())
            self->cancel();
    });
    std::weak_ptr<Request> weakRequest = m_request;
    *observations += operationDidCancel(shared_from_this()).observeValues([weakRequest](const platform::reactive::Unit&) {
        auto request = weakRequest.lock();
        if (request && Request::isProcessable(request->status()))
            request->cancel();
    });
    m_harkline = bindle::autodispose(observations);
}

void RequestOperation::main()
{
    // Only a request that moves from pending to processing here does its work: one
    // cancelled meanwhile, or already ended, never starts.
    if (!m_request->setStatus(Request::Status::processing))
        return;
    m_request->operate();
    // Ends nothing that was cancelled during the work.
    m_request->setStatus(Request::Status::finished);
}

bool holdsOperation(const platform::foundation::OperationQueue& queue, const Request& request)
{
    for (const auto& operation : queue.operations()) {
        auto* requestOperation = dynamic_cast<RequestOperation*>(operation.get());
        if (requestOperation && requestOperation->request().get() == &request)
            return true;
    }
    return false;
}

}
