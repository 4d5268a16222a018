#include "Integration/Auth/Credential.hpp"

namespace integration {

Credential::Credential(std::string accessToken, std::optional<std::string> refreshToken, std::optional<Date> expireDate,
    std::optional<platform::network::JSON> parameters)
    : accessToken(std::move(accessToken))
    , refreshToken(std::move(refreshToken))
    , expireDate(expireDate)
    , parameters(std::move(parameters))
{
}

Credential::Credential(const platform::network::OAuth2Client::Credential& credential, platform::network::JSON parameters)
    : accessToken(credential.accessToken)
    , refreshToken(credential.refreshToken.empty() ? std::nullopt : std::optional<std::string>(credential.refreshToken))
    , expireDate(credential.expireDate)
    , parameters(std::move(parameters))
{
}

bool Credential::needsRenewal(Date now) const
{
    return refreshToken && expireDate && *expireDate < now;
}

std::string Credential::description() const
{
    std::string text = "Credential(accessToken: <redacted>, refreshToken: ";
    text += refreshToken ? "<redacted>" : "nil";
    text += ", expireDate: ";
    text += expireDate ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(expireDate->time_since_epoch()).count()) : "nil";
    text += ", parameters: ";
    text += parameters ? std::to_string(parameters->size()) : "nil";
    text += ")";
    return text;
}

std::ostream& operator<<(std::ostream& stream, const Credential& credential)
{
    return stream << credential.description();
}

std::pair<std::string, std::string> bearerHeader(const std::string& accessToken)
{
    return { "Authorization", "Bearer " + accessToken };
}

}
