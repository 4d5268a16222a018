#include "Integration/Integration/OAuthIntegration.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Integration/Service.hpp"

#include "Platform/Network/HttpClient.hpp"

namespace integration {

namespace network = platform::network;

namespace {

std::string callback(const Deployment& deployment, const std::string& id)
{
    return deployment.redirectBase + "/integration/oauth/" + dashcased(id);
}

// Sends the request and hands the parsed reply (null when there is none) to
// `account`, whose text, if any, completes the call; on the main thread.
void requestDetail(std::shared_ptr<network::DataRequest> request, std::function<std::optional<std::string>(const network::JSON&)> account,
    OAuthIntegration::DetailCompletion completion)
{
    request->responseJSON(network::mainQueue(), [account = std::move(account), completion = std::move(completion)](const network::JSONResponse& response) {
        if (auto text = account(response.json))
            completion(OAuthIntegration::DetailResult::success(*text));
        else
            completion(OAuthIntegration::DetailResult::failure(OAuthIntegrationError()));
    });
}

}

const DropboxIntegration& DropboxIntegration::shared()
{
    static const DropboxIntegration definition;
    return definition;
}

OAuth::URL DropboxIntegration::url() const
{
    auto deployment = Deployment::current();
    return OAuth::URL { deployment.dropbox.web + "/oauth2/authorize", deployment.dropbox.oauthAPI + "/oauth2/token", callback(deployment, id()),
        deployment.dropbox.oauthAPI + "/2/users/get_current_account" };
}

std::shared_ptr<const OAuth::Configuration> DropboxIntegration::configure() const
{
    network::JSON parameters = network::JSON::object();
    parameters["response_type"] = "code";
    parameters["token_access_type"] = "offline";
    return std::make_shared<OAuth::Configuration>(Deployment::current().dropbox.access, url(), std::nullopt, std::nullopt, std::nullopt, parameters);
}

void DropboxIntegration::detail(const Credential& credential, DetailCompletion completion) const
{
    auto request = network::HttpClient::shared().request(network::Method::post, url().detail, network::JSON(), network::ParameterEncoding::url, { bearerHeader(credential.accessToken) });
    requestDetail(request, [](const network::JSON& reply) { return network::json::stringAt(reply, { "email" }); }, std::move(completion));
}

const GoogleDriveIntegration& GoogleDriveIntegration::shared()
{
    static const GoogleDriveIntegration definition;
    return definition;
}

OAuth::URL GoogleDriveIntegration::url() const
{
    auto deployment = Deployment::current();
    return OAuth::URL { deployment.googleDrive.accounts + "/o/oauth2/auth", deployment.googleDrive.accounts + "/o/oauth2/token",
        callback(deployment, id()), deployment.googleDrive.api + "/oauth2/v1/tokeninfo" };
}

std::shared_ptr<const OAuth::Configuration> GoogleDriveIntegration::configure() const
{
    auto deployment = Deployment::current();
    const auto& api = deployment.googleDrive.api;
    auto scope = api + "/auth/drive.file " + api + "/auth/drive.metadata.readonly " + api + "/auth/userinfo.email";
    network::JSON parameters = network::JSON::object();
    parameters["approval_prompt"] = "force";
    return std::make_shared<OAuth::Configuration>(deployment.googleDrive.access, url(), "code", scope, std::nullopt, parameters);
}

void GoogleDriveIntegration::detail(const Credential& credential, DetailCompletion completion) const
{
    auto request = network::HttpClient::shared().request(network::Method::post, url().detail,
        network::JSON { { "access_token", credential.accessToken } }, network::ParameterEncoding::url, { bearerHeader(credential.accessToken) });
    requestDetail(request, [](const network::JSON& reply) { return network::json::stringAt(reply, { "email" }); }, std::move(completion));
}

const ImgurIntegration& ImgurIntegration::shared()
{
    static const ImgurIntegration definition;
    return definition;
}

OAuth::URL ImgurIntegration::url() const
{
    auto deployment = Deployment::current();
    return OAuth::URL { deployment.imgur.api + "/oauth2/authorize", deployment.imgur.api + "/oauth2/token", callback(deployment, id()),
        deployment.imgur.api + "/3/account" };
}

std::shared_ptr<const OAuth::Configuration> ImgurIntegration::configure() const
{
    return std::make_shared<OAuth::Configuration>(Deployment::current().imgur.access, url(), "token", std::nullopt, std::nullopt, std::nullopt);
}

void ImgurIntegration::detail(const Credential& credential, DetailCompletion completion) const
{
    auto request = network::HttpClient::shared().request(network::Method::get, url().detail, network::JSON(), network::ParameterEncoding::url, { bearerHeader(credential.accessToken) });
    auto parameters = credential.parameters;
    requestDetail(
        request,
        [parameters](const network::JSON& reply) -> std::optional<std::string> {
            if (auto email = network::json::stringAt(reply, { "data", "email" }))
                return email;
            if (parameters)
                return network::json::stringAt(*parameters, { "account_username" });
            return std::nullopt;
        },
        std::move(completion));
}

}
