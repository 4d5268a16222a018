#include "Integration/Operation/Share/ImgurShareOperation.hpp"

#include "Integration/Integration/Deployment.hpp"

#include "Platform/Network/HttpClient.hpp"

namespace integration {

namespace network = platform::network;

std::shared_ptr<ImgurShareOperation> ImgurShareOperation::make(std::filesystem::path url, Folder::Handle folder, Credential credential)
{
    return std::shared_ptr<ImgurShareOperation>(new ImgurShareOperation(std::move(url), std::move(folder), std::move(credential)));
}

ImgurShareOperation::ImgurShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential)
    : ShareOperation(std::move(url), std::move(folder), std::move(credential), Service::imgur)
{
}

void ImgurShareOperation::upload(const Credential& credential)
{
    network::Headers headers { bearerHeader(credential.accessToken), { "Content-Type", "application/octet-stream" } };
    send(network::HttpClient::shared().upload(url(), Deployment::current().imgur.api + "/3/image", network::Method::post, headers),
        [](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            if (auto link = network::json::stringAt(reply, { "data", "gifv" }))
                static_cast<ImgurShareOperation&>(self).finishWithLink(*link, response);
            else
                static_cast<ImgurShareOperation&>(self).failWith(response);
        });
}

}
