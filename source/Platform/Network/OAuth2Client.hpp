#pragma once

#include "Platform/Network/JSON.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::network {

// When a token that a server says lasts `expiresIn` seconds from `now` expires. The
// seconds are clamped to [0, ten years] (not a number counts as 0) before any
// arithmetic, so no reply can overflow the clock or date a fresh token in the past.
std::chrono::system_clock::time_point tokenExpiry(std::chrono::system_clock::time_point now, double expiresIn);

// Opens an address in the user's web browser; false when that could not start.
using BrowserOpener = std::function<bool(const std::string& url)>;

// The desktop's opener: `xdg-open` with the address as its one argument (no shell).
BrowserOpener systemBrowserOpener();

// One OAuth 2 authorisation of a native application (RFC 6749 with PKCE, RFC 7636,
// and the loopback redirect of RFC 8252): the authorisation page opens in the
// browser through the session's opener, and the service sends the browser back to a
// listener on 127.0.0.1 that this session runs until it completes, is cancelled, or
// 10 minutes pass.
//
// Main thread only (the listener and the timer live on its event loop).
class OAuth2Client : public std::enable_shared_from_this<OAuth2Client> {
public:
    struct Credential {
        std::string accessToken;
        std::string refreshToken; // "" when the service issued none
        std::optional<std::chrono::system_clock::time_point> expireDate;
    };

    struct Outcome {
        std::optional<Credential> credential;
        JSON parameters = JSON::object(); // every parameter of the token reply
        std::optional<std::string> error;  // set when `credential` is absent
    };
    using Completion = std::function<void(const Outcome&)>;

    // `opener` opens the authorisation page (the desktop's when empty).
    static std::shared_ptr<OAuth2Client> make(std::string clientID, std::string clientSecret, std::string authorizeURL,
        std::string tokenURL, std::string responseType, BrowserOpener opener = systemBrowserOpener());
    ~OAuth2Client();
    OAuth2Client(const OAuth2Client&) = delete;
    OAuth2Client& operator=(const OAuth2Client&) = delete;

    // Starts the authorisation. The callback's host must be a loopback address; its
    // port 0 means any free port, which then appears in redirect_uri. The completion
    // runs once, on the main thread, unless the session is cancelled first.
    void authorize(const std::string& callbackURL, const std::string& scope, const std::string& state, const JSON& extraParameters,
        Completion completion);
    // Closes the listener and abandons the exchange; the completion is not called.
    void cancel();

    // The listener's port while it listens, else 0.
    std::uint16_t port() const;

    // The one entry through which a redirect completes its pending session, found by
    // its state; false when no session waits for that state.
    static bool handleIncomingURL(const std::string& url);

private:
    struct Machinery;

    OAuth2Client(std::string clientID, std::string clientSecret, std::string authorizeURL, std::string tokenURL, std::string responseType,
        BrowserOpener opener);

    bool handleRedirect(const JSON& parameters);
    void exchange(const std::string& code);
    void complete(Outcome outcome);
    void close();

    std::unique_ptr<Machinery> m_machinery;
};

}
