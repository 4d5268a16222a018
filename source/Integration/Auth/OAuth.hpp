#pragma once

#include "Integration/Auth/Access.hpp"
#include "Integration/Auth/Credential.hpp"

#include "Platform/Network/JSON.hpp"
#include "Platform/Network/OAuth2Client.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Error.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::network {
class DataRequest;
}

namespace integration {

// Connects one cloud account by OAuth 2: authorisation in the browser (outcome on
// `authorised`) and renewal of an expired token (outcome on `refreshed`, on the main
// thread). Each signal ends with its first failure, so callers make a new object per
// attempt. Serves one caller at a time: authorisation on the main thread, renewal
// on the thread of the one operation that made it.
class OAuth : public std::enable_shared_from_this<OAuth> {
public:
    struct URL {
        std::string authorise;
        std::string token;
        std::string callback;
        std::string detail;
    };

    class Configuration {
    public:
        Configuration(Access access, URL url, std::optional<std::string> type, std::optional<std::string> scope,
            std::optional<std::string> state, std::optional<platform::network::JSON> parameters)
            : access(std::move(access)), url(std::move(url)), type(std::move(type)), scope(std::move(scope)), state(std::move(state)),
              parameters(std::move(parameters))
        {
        }

        const Access access;
        const URL url;
        const std::optional<std::string> type;
        const std::optional<std::string> scope;
        const std::optional<std::string> state;
        const std::optional<platform::network::JSON> parameters;
    };

    class Error final : public sturdel::Error {
    public:
        enum class Kind { request, response, unknown };
        Error(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) { }
        Kind kind() const { return m_kind; }
        std::string description() const override { return m_text; }
        std::string domain() const override { return "OAuth.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

        static Error missingTokenDetails()
        {
            return Error(Kind::response, "Could not retrieve access token and / or expire details from response.");
        }

    private:
        Kind m_kind;
        std::string m_text;
    };

    using CredentialSignal = platform::reactive::Signal<Credential, Error>;

    // `now` dates the renewed tokens' expiry; `opener` opens the authorisation page.
    static std::shared_ptr<OAuth> make(std::shared_ptr<const Configuration> configuration, Clock::Now now = Clock::now,
        platform::network::BrowserOpener opener = platform::network::systemBrowserOpener());
    ~OAuth();
    OAuth(const OAuth&) = delete;
    OAuth& operator=(const OAuth&) = delete;

    const std::shared_ptr<const Configuration>& configuration() const { return m_configuration; }

    // Starts an authorisation unless one is under way. Main thread.
    void authorise();
    // Abandons the authorisation under way, if any; nothing is sent.
    void cancel();
    // Renews the access token with `refreshToken`.
    void refresh(const std::string& refreshToken);
    // Ends a renewal under way (any thread): its request is cancelled, and
    // `refreshed` fails instead of waiting for the server.
    void abandonRefresh();

    CredentialSignal authorised() const { return m_auth.output; }
    CredentialSignal refreshed() const { return m_refresh.output; }

private:
    OAuth(std::shared_ptr<const Configuration> configuration, Clock::Now now, platform::network::BrowserOpener opener);

    std::shared_ptr<const Configuration> m_configuration;
    Clock::Now m_now;
    platform::network::BrowserOpener m_opener;
    CredentialSignal::Pipe m_auth;
    CredentialSignal::Pipe m_refresh;
    std::shared_ptr<platform::network::OAuth2Client> m_oauth;
    std::mutex m_refreshMutex;
    std::shared_ptr<platform::network::DataRequest> m_refreshRequest; // guarded by m_refreshMutex
};

}
