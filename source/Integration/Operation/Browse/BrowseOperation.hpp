#pragma once

#include "Integration/Extension/IntegrationErrorDescription.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Integration/Operation/CloudOperation.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Network/DataRequest.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Atomic.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace integration {

// Lists the subfolders of one folder on a service, to a depth, and puts them into
// the tree: every listing of a level goes out at once, each level is applied to its
// folders before the level above completes, and the operation's folder receives
// its sorted subfolders last, just before `didFinish`. Subclasses supply the one
// request that lists a single folder.
//
// The state and the requests under way share the operation's lock; responses, tree
// changes and the ends of the listings run on the main queue.
class BrowseOperation : public CloudOperation<Folder::Handle>, public virtual IntegrationErrorDescriptionProtocol {
public:
    // auth, request or response, in the domain "BrowseOperation.Error".
    struct Error {
        static CloudOperationError auth(const OAuth::Error& error) { return CloudOperationError::auth(domain, error); }
        static CloudOperationError request(std::string text) { return CloudOperationError::request(domain, std::move(text)); }
        static CloudOperationError response(std::string text) { return CloudOperationError::response(domain, std::move(text)); }
        static constexpr const char* domain = "BrowseOperation.Error";
    };

    using Completion = std::function<void(const std::vector<Folder::Handle>& folders)>;
    // Newly listed folders with the addresses that list them in turn.
    using Addresses = std::vector<std::pair<Folder::Handle, std::optional<std::string>>>;

    ~BrowseOperation() override;
    using CloudOperation::start;

    const Folder::Handle& folder() const { return m_folder; }
    int depth() const { return m_depth; }

    std::vector<std::shared_ptr<platform::network::DataRequest>> requests() const;
    // Tracks `request` (once, by identity) until its response has been delivered.
    std::shared_ptr<platform::network::DataRequest> add(const std::shared_ptr<platform::network::DataRequest>& request);
    std::shared_ptr<platform::network::DataRequest> remove(const std::shared_ptr<platform::network::DataRequest>& request);

protected:
    BrowseOperation(Folder::Handle folder, int depth, Credential credential, Service service);

    // The listing of one folder. This base, for a service without one, empties the
    // operation's folder, marks it not loaded and finishes with it.
    virtual void list(const std::optional<std::string>& uri, int depth, const Credential& credential, Completion completion);
    // Loads the deeper levels of `folders`, then completes with them sorted by name.
    void list(const Addresses& folders, int depth, const Credential& credential, Completion completion);

    using CloudOperation::failWith;
    // Fails with the service's description of `response`.
    void failWith(const platform::network::StringResponse& response);

    void willCancel() override;
    void afterCancel() override;
    void start(const Credential& credential) override;

private:
    sturdel::Atomic<std::vector<std::shared_ptr<platform::network::DataRequest>>> m_requests;
    const Folder::Handle m_folder;
    const int m_depth;
};

// Sorts folders by name as the user's locale orders text, ignoring case.
std::vector<Folder::Handle> sortedByName(std::vector<Folder::Handle> folders);

}
