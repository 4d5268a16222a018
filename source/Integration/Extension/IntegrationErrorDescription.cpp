#include "Integration/Extension/IntegrationErrorDescription.hpp"

#include "Platform/Network/JSON.hpp"

#include <optional>

namespace integration {

namespace json = platform::network::json;

namespace {

// Cuts at a character boundary of the UTF-8 text.
std::string bounded(const std::string& text)
{
    if (text.size() <= maximumDescribedBodyLength)
        return text;
    std::size_t end = maximumDescribedBodyLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "\u2026";
}

std::optional<std::string> clientError(const platform::network::StringResponse& response)
{
    if (response.error)
        return response.error->description();
    return std::nullopt;
}

}

std::string DropboxIntegrationErrorDescriptionProtocol::describeError(const platform::network::StringResponse& response) const
{
    auto value = json::parse(response.text);
    if (auto summary = json::stringAt(value, { "error_summary" }))
        return bounded(*summary);
    if (auto tag = json::stringAt(value, { "error", ".tag" }))
        return bounded(*tag);
    if (response.text)
        return bounded(*response.text);
    if (auto error = clientError(response))
        return *error;
    return "An error occurred while calling Dropbox API, but no details could be retrieved.";
}

std::string GoogleDriveIntegrationErrorDescriptionProtocol::describeError(const platform::network::StringResponse& response) const
{
    auto value = json::parse(response.text);
    if (auto message = json::stringAt(value, { "error", "message" }))
        return bounded(*message);
    if (auto error = json::stringAt(value, { "error" }))
        return bounded(*error);
    if (response.text)
        return bounded(*response.text);
    if (auto error = clientError(response))
        return *error;
    return "An error occurred while calling GoogleDrive API, but no details could be retrieved.";
}

std::string ImgurIntegrationErrorDescriptionProtocol::describeError(const platform::network::StringResponse& response) const
{
    auto value = json::parse(response.text);
    if (auto error = json::stringAt(value, { "data", "error" }))
        return bounded(*error);
    if (response.text)
        return bounded(*response.text);
    if (auto error = clientError(response))
        return *error;
    return "An error occurred while calling Imgur API, but no details could be retrieved.";
}

}
