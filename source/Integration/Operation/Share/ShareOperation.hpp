#pragma once

#include "Integration/Extension/IntegrationErrorDescription.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Integration/Operation/OAuthOperation.hpp"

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
class ShareOperation : public OAuthOperation, public virtual IntegrationErrorDescriptionProtocol {
public:
    using Reason = std::shared_ptr<const sturdel::Error>;

    struct State {
        enum class Kind { idle, started, finished, failed, cancelled };
        Kind kind = Kind::idle;
        std::string url;     // of `finished`
        Reason reason;       // of `failed`

        bool isIdle() const { return kind == Kind::idle; }
        bool isStarted() const { return kind == Kind::started; }
        bool isFinished() const { return kind == Kind::finished; }
        bool isFailed() const { return kind == Kind::failed; }
        bool isCancelled() const { return kind == Kind::cancelled; }
        bool isTerminated() const { return isFinished() || isFailed() || isCancelled(); }
    };

    class Error final : public sturdel::Error {
    public:
        enum class Kind { auth, request, response };
        static Error auth(OAuth::Error error) { return Error(Kind::auth, error.description()); }
        static Error request(std::string text) { return Error(Kind::request, std::move(text)); }
        static Error response(std::string text) { return Error(Kind::response, std::move(text)); }
        Kind kind() const { return m_kind; }
        std::string description() const override { return m_text; }
        std::string domain() const override { return "ShareOperation.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) { }
        Kind m_kind;
        std::string m_text;
    };

    using StateSignal = platform::reactive::Signal<State, platform::reactive::NoError>;

    ~ShareOperation() override;

    const std::filesystem::path& url() const { return m_url; }
    const Folder::Handle& folder() const { return m_folder; }
    State state() const;
    std::shared_ptr<platform::network::DataRequest> request() const;

    // Property over the state; its signal sends each state set after subscribing.
    std::shared_ptr<bindle::PropertyProxy<ShareOperation, State>> stateProperty();
    StateSignal stateSignal() const { return m_statePipe.output; }
    platform::reactive::Signal<std::string, platform::reactive::NoError> didFinish() const;
    platform::reactive::Signal<Reason, platform::reactive::NoError> didFail() const;
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didCancel() const;
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didTerminate() const;

protected:
    ShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential, Service service);

    // The service's requests, with the credential to sign them (the renewed one
    // after a renewal). Every path ends in one `finishWith` or `failWith`.
    virtual void upload(const Credential& credential) = 0;

    void finishWith(const std::string& link);
    // Finishes with `link` when it forms an absolute URL, else fails with the
    // service's description of the reply that carried it.
    void finishWithLink(const std::string& link, const platform::network::StringResponse& response);
    void failWith(Reason reason);
    // Fails with the service's description of `response`.
    void failWith(const platform::network::StringResponse& response);

    // Stores `request` as the one in flight (cancelling it at once when the operation
    // was cancelled meanwhile) and hands its reply, parsed, to `handler` on the main
    // queue; the status plays no part.
    void send(const std::shared_ptr<platform::network::DataRequest>& request,
        std::function<void(ShareOperation& self, const platform::network::JSON& reply, const platform::network::StringResponse& response)> handler);

    void willStart() override;
    void willCancel() override;
    void start(const Credential& credential) override;
    void start(const OAuth::Error& error) override;

private:
    void setState(State state);

    StateSignal::Pipe m_statePipe;
    sturdel::Atomic<State> m_state;
    sturdel::Atomic<std::shared_ptr<platform::network::DataRequest>> m_request;
    const std::filesystem::path m_url;
    const Folder::Handle m_folder;
};

}
