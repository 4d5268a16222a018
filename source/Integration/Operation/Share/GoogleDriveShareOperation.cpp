#include "Integration/Operation/Share/GoogleDriveShareOperation.hpp"

#include "Integration/Integration/Deployment.hpp"

#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/MIMEType.hpp"
#include "Platform/Network/MultipartFormData.hpp"

namespace integration {

namespace network = platform::network;
namespace json = platform::network::json;

std::shared_ptr<GoogleDriveShareOperation> GoogleDriveShareOperation::make(std::filesystem::path url, Folder::Handle folder, Credential credential)
{
    return std::shared_ptr<GoogleDriveShareOperation>(new GoogleDriveShareOperation(std::move(url), std::move(folder), std::move(credential)));
}

GoogleDriveShareOperation::GoogleDriveShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential)
    : ShareOperation(std::move(url), std::move(folder), std::move(credential), Service::googleDrive)
{
}

void GoogleDriveShareOperation::upload(const Credential& credential)
{
    const auto name = url().filename().string();
    auto extension = url().extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    network::JSON metadata = network::JSON::object();
    metadata["name"] = name;
    metadata["originalFilename"] = name;
    metadata["parents"] = network::JSON::array({ folder() && folder()->id() ? *folder()->id() : std::string("root") });
    network::MultipartFormData form;
    form.append(url(), "gif", name, network::MIMEType::forExtension(extension));
    form.append(json::compact(metadata), "gif", std::nullopt, "application/json");
    const auto token = credential.accessToken;
    send(network::HttpClient::shared().upload(form, Deployment::current().googleDrive.api + "/upload/drive/v3/files", { bearerHeader(token) }),
        [token](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            if (auto id = json::stringAt(reply, { "id" }))
                static_cast<GoogleDriveShareOperation&>(self).share(*id, token);
            else
                static_cast<GoogleDriveShareOperation&>(self).failWith(response);
        });
}

void GoogleDriveShareOperation::share(const std::string& id, const std::string& token)
{
    network::JSON body = network::JSON::object();
    body["role"] = "reader";
    body["type"] = "anyone";
    // The id came from the network: it stays one path segment.
    auto address = Deployment::current().googleDrive.api + "/drive/v3/files/" + network::percentEncoded(id)
        + "/permissions?fields=allowFileDiscovery%2CdisplayName%2Cdomain%2CemailAddress%2CexpirationTime%2Cid%2Ckind%2CphotoLink%2Crole%2Ctype";
    send(network::HttpClient::shared().request(network::Method::post, address, body, network::ParameterEncoding::json, { bearerHeader(token) }),
        [id, token](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            if (json::stringAt(reply, { "id" }) == "anyoneWithLink")
                static_cast<GoogleDriveShareOperation&>(self).query(id, token);
            else
                static_cast<GoogleDriveShareOperation&>(self).failWith(response);
        });
}

void GoogleDriveShareOperation::query(const std::string& id, const std::string& token)
{
    auto address = Deployment::current().googleDrive.api + "/drive/v3/files/" + network::percentEncoded(id);
    send(network::HttpClient::shared().request(network::Method::get, address, network::JSON { { "fields", "webViewLink" } }, network::ParameterEncoding::url,
             { bearerHeader(token) }),
        [](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            if (auto link = json::stringAt(reply, { "webViewLink" }))
                static_cast<GoogleDriveShareOperation&>(self).finishWithLink(*link, response);
            else
                static_cast<GoogleDriveShareOperation&>(self).failWith(response);
        });
}

}
