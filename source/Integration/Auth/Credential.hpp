#pragma once

#include "Integration/Auth/Clock.hpp"

#include "Platform/Network/JSON.hpp"
#include "Platform/Network/OAuth2Client.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace integration {

// The token set of one connected account. Its tokens never appear in a description
// or a log line.
struct Credential {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::optional<Date> expireDate;
    // Every parameter of the token reply at authorisation; absent for a stored or a
    // renewed credential.
    std::optional<platform::network::JSON> parameters;

    Credential(std::string accessToken, std::optional<std::string> refreshToken, std::optional<Date> expireDate,
        std::optional<platform::network::JSON> parameters);
    // From the OAuth 2 client's credential after an authorisation: an empty refresh
    // token means none.
    Credential(const platform::network::OAuth2Client::Credential& credential, platform::network::JSON parameters);

    // Renewed only with a refresh token and an expiry strictly before `now`.
    bool needsRenewal(Date now = Clock::now()) const;

    // "Credential(accessToken: <redacted>, refreshToken: <redacted>, expireDate: …, parameters: N)".
    std::string description() const;
};

std::ostream& operator<<(std::ostream& stream, const Credential& credential);

// The "Authorization" header that presents an access token to a service.
std::pair<std::string, std::string> bearerHeader(const std::string& accessToken);

}
