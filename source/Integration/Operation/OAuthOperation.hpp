#pragma once

#include "Integration/Auth/Credential.hpp"
#include "Integration/Auth/OAuth.hpp"
#include "Integration/Integration/Service.hpp"
#include "Integration/Operation/AsynchronousOperation.hpp"

#include "Bindle/ObjectLifetime.hpp"

#include "Platform/Reactive/Signal.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace integration {

// The base of every API operation of one account: renews an expired access token
// first (then names the account again and reports both on `reoauth`), and hands
// the subclass the credential to sign its requests with, or the renewal's error.
//
// `start(credential)` comes on the queue's thread inside `main()` when no renewal
// was needed, else on the main thread. The subclass ends the operation itself.
class OAuthOperation : public AsynchronousOperation, public bindle::LifetimeOwner {
public:
    using Reoauth = std::pair<Credential, std::string>;
    using ReoauthSignal = platform::reactive::Signal<Reoauth, platform::reactive::NoError>;

    ~OAuthOperation() override;

    const Credential& credential() const { return m_credential; }
    Service service() const { return m_service; }
    // A renewed credential with its account text; may come after the end.
    ReoauthSignal reoauth() const { return m_reoauth.output; }

    using AsynchronousOperation::start;

protected:
    OAuthOperation(Credential credential, Service service);

    void main() override;
    virtual void start(const Credential& credential);
    virtual void start(const OAuth::Error& error);
    // Abandons a token renewal under way: nothing waits for its server any more.
    void willCancel() override;

private:
    std::mutex m_renewalMutex;
    std::shared_ptr<OAuth> m_renewal; // guarded by m_renewalMutex
    bool m_renewalAbandoned = false;  // guarded by m_renewalMutex
    ReoauthSignal::Pipe m_reoauth;
    const Credential m_credential;
    const Service m_service;
};

}
