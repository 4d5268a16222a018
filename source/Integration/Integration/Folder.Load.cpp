#include "Integration/Integration/Folder.hpp"

#include "Integration/Operation/Browse/BrowseOperation.hpp"
#include "Integration/Operation/Factory/OperationFactory.hpp"

#include "Platform/Foundation/MainQueue.hpp"

namespace integration {

using platform::foundation::MainQueue;

std::shared_ptr<BrowseOperation> Folder::load(int depth, const Credential& credential, Service service, LoadCallback callback)
{
    auto self = handle();
    auto operation = BrowseOperationFactory(self, depth, credential, service).construct();
    operation->didFinish().observeValues([callback](const Folder::Handle&) {
        MainQueue::async([callback] {
            if (callback)
                callback(nullptr);
        });
    });
    operation->didFail().observeValues([callback](const BrowseOperation::Reason& reason) {
        MainQueue::async([callback, reason] {
            if (callback)
                callback(reason);
        });
    });
    // The observation keeps the folder alive until the listing ends; the clearing
    // step itself holds it weakly.
    operation->didTerminate().observeValues([self](const platform::reactive::Unit&) {
        MainQueue::async([weakSelf = std::weak_ptr<Folder>(self->shared_from_this())] {
            if (auto folder = weakSelf.lock())
                folder->m_operation.reset();
        });
    });
    integrationQueue()->addOperation(operation);
    m_operation = operation;
    return operation;
}

}
