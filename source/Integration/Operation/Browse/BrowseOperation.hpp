#pragma once

#include "Integration/Extension/IntegrationErrorDescription.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Integration/Operation/OAuthOperation.hpp"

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
class BrowseOperation : public OAuthOperation, public virtual IntegrationErrorDescriptionProtocol {
public:
    using Reason = std::shared_ptr<const sturdel::Error>;

    struct State {
        enum class Kind { idle, started, finished, failed, cancelled };
        Kind kind = Kind::idle;
        Folder::Handle folder; // of `finished`
        Reason reason;         // of `failed`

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
        static Error auth(const OAuth::Error& error) { return Error(Kind::auth, error.description()); }
        static Error request(std::string text) { return Error(Kind::request, std::move(text)); }
        static Error response(std::string text) { return Error(Kind::response, std::move(text)); }
        Kind kind() const { return m_kind; }
        std::string description() const override { return m_text; }
        std::string domain() const override { return "BrowseOperation.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) { }
        Kind m_kind;
        std::string m_text;
    };

    using StateSignal = platform::reactive::Signal<State, platform::reactive::NoError>;
    using Completion = std::function<void(const std::vector<Folder::Handle>& folders)>;
    // Newly listed folders with the addresses that list them in turn.
    using Addresses = std::vector<std::pair<Folder::Handle, std::optional<std::string>>>;

    ~BrowseOperation() override;

    const Folder::Handle& folder() const { return m_folder; }
    int depth() const { return m_depth; }
    State state() const;

    std::shared_ptr<bindle::PropertyProxy<BrowseOperation, State>> stateProperty();
    StateSignal stateSignal() const { return m_statePipe.output; }
    platform::reactive::Signal<Folder::Handle, platform::reactive::NoError> didFinish() const;
    platform::reactive::Signal<Reason, platform::reactive::NoError> didFail() const;
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didCancel() const;
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didTerminate() const;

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

    void finishWith(const Folder::Handle& folder);
    void failWith(Reason reason);
    // Fails with the service's description of `response`.
    void failWith(const platform::network::StringResponse& response);

    void willStart() override;
    void willCancel() override;
    void afterCancel() override;
    void start(const Credential& credential) override;
    void start(const OAuth::Error& error) override;

private:
    void setState(State state);

    StateSignal::Pipe m_statePipe;
    sturdel::Atomic<State> m_state;
    sturdel::Atomic<std::vector<std::shared_ptr<platform::network::DataRequest>>> m_requests;
    const Folder::Handle m_folder;
    const int m_depth;
};

// Sorts folders by name as the user's locale orders text, ignoring case.
std::vector<Folder::Handle> sortedByName(std::vector<Folder::Handle> folders);

}
