#pragma once

#include "Integration/Extension/IntegrationErrorDescription.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Integration/Operation/CloudOperation.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Network/DataRequest.hpp"
#include "Platform/Network/JSON.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Atomic.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace integration {

// Uploads one local file into a folder of one account and ends once: with the
// public link (`didFinish`) or with one failure (`didFail`), both on the main
// thread before the queue learns of the end. `didCancel` comes within `cancel()`.
// Subclasses send their service's requests from `upload(credential)`.
//
// Any thread; the state and the request in flight are guarded by the operation's
// lock, and signals are sent after it is released.
class ShareOperation : public CloudOperation<std::string>, public virtual IntegrationErrorDescriptionProtocol {
public:
    // auth, request or response, in the domain "ShareOperation.Error".
    struct Error {
        static CloudOperationError auth(const OAuth::Error& error) { return CloudOperationError::auth(domain, error); }
        static CloudOperationError request(std::string text) { return CloudOperationError::request(domain, std::move(text)); }
        static CloudOperationError response(std::string text) { return CloudOperationError::response(domain, std::move(text)); }
        static constexpr const char* domain = "ShareOperation.Error";
    };

    ~ShareOperation() override;
    using CloudOperation::start;

    // The local file and the destination folder.
    const std::filesystem::path& url() const { return m_url; }
    const Folder::Handle& folder() const { return m_folder; }
    std::shared_ptr<platform::network::DataRequest> request() const;

protected:
    ShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential, Service service);

    // The service's requests, with the credential to sign them (the renewed one
    // after a renewal). Every path ends in one `finishWith` or `failWith`.
    virtual void upload(const Credential& credential) = 0;

    // Finishes with `link` when it forms an absolute URL, else fails with the
    // service's description of the reply that carried it.
    void finishWithLink(const std::string& link, const platform::network::StringResponse& response);
    using CloudOperation::failWith;
    // Fails with the service's description of `response`.
    void failWith(const platform::network::StringResponse& response);

    // Stores `request` as the one in flight (cancelling it at once when the operation
    // was cancelled meanwhile) and hands its reply, parsed, to `handler` on the main
    // queue; the status plays no part.
    void send(const std::shared_ptr<platform::network::DataRequest>& request,
        std::function<void(ShareOperation& self, const platform::network::JSON& reply, const platform::network::StringResponse& response)> handler);

    void willCancel() override;
    void start(const Credential& credential) override;

private:
    sturdel::Atomic<std::shared_ptr<platform::network::DataRequest>> m_request;
    const std::filesystem::path m_url;
    const Folder::Handle m_folder;
};

}
