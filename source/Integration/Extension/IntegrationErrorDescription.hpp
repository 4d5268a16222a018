#pragma once

#include "Platform/Network/DataRequest.hpp"

#include <string>

namespace integration {

// One line of text for a service's failed or unexpected answer. The answer is the
// body read as text, or the client's error; no HTTP status plays a part.
class IntegrationErrorDescriptionProtocol {
public:
    virtual ~IntegrationErrorDescriptionProtocol() = default;
    virtual std::string describeError(const platform::network::StringResponse& response) const = 0;
};

class DropboxIntegrationErrorDescriptionProtocol : public virtual IntegrationErrorDescriptionProtocol {
public:
    std::string describeError(const platform::network::StringResponse& response) const override;
};

class GoogleDriveIntegrationErrorDescriptionProtocol : public virtual IntegrationErrorDescriptionProtocol {
public:
    std::string describeError(const platform::network::StringResponse& response) const override;
};

class ImgurIntegrationErrorDescriptionProtocol : public virtual IntegrationErrorDescriptionProtocol {
public:
    std::string describeError(const platform::network::StringResponse& response) const override;
};

// The longest body text a description carries; longer ones are cut and end in "…"
// (an error page can be megabytes of HTML, and the text ends up in an alert).
inline constexpr std::size_t maximumDescribedBodyLength = 1000;

}
