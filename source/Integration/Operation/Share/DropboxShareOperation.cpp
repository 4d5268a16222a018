#include "Integration/Operation/Share/DropboxShareOperation.hpp"

#include "Integration/Integration/Deployment.hpp"

#include "Platform/Network/HttpClient.hpp"

#include <system_error>

namespace integration {

namespace network = platform::network;
namespace json = platform::network::json;

std::shared_ptr<DropboxShareOperation> DropboxShareOperation::make(std::filesystem::path url, Folder::Handle folder, Credential credential)
{
    return std::shared_ptr<DropboxShareOperation>(new DropboxShareOperation(std::move(url), std::move(folder), std::move(credential)));
}

DropboxShareOperation::DropboxShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential)
    : ShareOperation(std::move(url), std::move(folder), std::move(credential), Service::dropbox)
{
}

void DropboxShareOperation::setUploadSession(std::int64_t threshold, std::int64_t chunkSize)
{
    m_threshold = threshold;
    m_chunkSize = std::max<std::int64_t>(chunkSize, 1);
}

std::string DropboxShareOperation::destination() const
{
    return (folder() ? folder()->url() : std::string("/")) + url().filename().string();
}

network::Headers DropboxShareOperation::headers(const std::string& token, std::optional<network::JSON> argument) const
{
    network::Headers headers { bearerHeader(token) };
    if (argument) {
        // Header values must be ASCII: every other character travels as a JSON escape.
        headers.emplace_back("Dropbox-API-Arg", json::asciiEscaped(*argument));
        headers.emplace_back("Content-Type", "application/octet-stream");
    }
    return headers;
}

void DropboxShareOperation::upload(const Credential& credential)
{
    const auto content = Deployment::current().dropbox.content;
    const auto token = credential.accessToken;
    std::error_code error;
    auto size = static_cast<std::int64_t>(std::filesystem::file_size(url(), error));
    if (!error && size > m_threshold) {
        network::JSON argument = network::JSON::object();
        argument["close"] = false;
        send(network::HttpClient::shared().request(network::Method::post, content + "/2/files/upload_session/start", network::JSON(),
                 network::ParameterEncoding::url, headers(token, argument)),
            [token, size](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
                auto& operation = static_cast<DropboxShareOperation&>(self);
                if (auto session = json::stringAt(reply, { "session_id" }))
                    operation.append(token, *session, 0, size);
                else
                    operation.failWith(response);
            });
        return;
    }
    network::JSON argument = network::JSON::object();
    argument["path"] = destination();
    send(network::HttpClient::shared().upload(url(), content + "/2/files/upload", network::Method::post, headers(token, argument)),
        [token](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            static_cast<DropboxShareOperation&>(self).afterUpload(reply, response, token);
        });
}

void DropboxShareOperation::afterUpload(const network::JSON& reply, const network::StringResponse& response, const std::string& token)
{
    if (auto id = json::stringAt(reply, { "id" }))
        share(*id, token);
    else
        failWith(response);
}

void DropboxShareOperation::append(const std::string& token, const std::string& session, std::int64_t offset, std::int64_t size)
{
    if (offset >= size) {
        finishSession(token, session, size);
        return;
    }
    auto length = std::min(m_chunkSize, size - offset);
    network::JSON argument = network::JSON::object();
    argument["cursor"] = network::JSON { { "session_id", session }, { "offset", offset } };
    argument["close"] = false;
    send(network::HttpClient::shared().upload(url(), offset, length, Deployment::current().dropbox.content + "/2/files/upload_session/append_v2",
             network::Method::post, headers(token, argument)),
        [token, session, offset, length, size](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            auto& operation = static_cast<DropboxShareOperation&>(self);
            // A chunk that went through is answered with no object at all; a proxy's
            // error page is no JSON either, so the status decides, and the page's
            // start is kept with it.
            bool statusFailed = !response.error && (response.status < 200 || response.status > 299);
            if (statusFailed && !reply.is_object()) {
                auto described = response;
                described.text = "HTTP " + std::to_string(response.status) + ": " + response.text.value_or("");
                operation.failWith(described);
            } else if (response.error || statusFailed || reply.contains("error_summary") || reply.contains("error")) {
                operation.failWith(response);
            } else {
                operation.append(token, session, offset + length, size);
            }
        });
}

void DropboxShareOperation::finishSession(const std::string& token, const std::string& session, std::int64_t size)
{
    network::JSON argument = network::JSON::object();
    argument["cursor"] = network::JSON { { "session_id", session }, { "offset", size } };
    argument["commit"] = network::JSON { { "path", destination() } };
    send(network::HttpClient::shared().request(network::Method::post, Deployment::current().dropbox.content + "/2/files/upload_session/finish",
             network::JSON(), network::ParameterEncoding::url, headers(token, argument)),
        [token](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            static_cast<DropboxShareOperation&>(self).afterUpload(reply, response, token);
        });
}

void DropboxShareOperation::share(const std::string& id, const std::string& token)
{
    network::JSON body = network::JSON::object();
    body["path"] = id;
    send(network::HttpClient::shared().request(network::Method::post, Deployment::current().dropbox.api + "/2/sharing/create_shared_link_with_settings",
             body, network::ParameterEncoding::json, headers(token)),
        [id, token](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            auto& operation = static_cast<DropboxShareOperation&>(self);
            if (auto link = json::stringAt(reply, { "url" }))
                operation.finishWithLink(*link, response);
            else if (json::stringAt(reply, { "error", ".tag" }) == "shared_link_already_exists")
                operation.query(id, token);
            else
                operation.failWith(response);
        });
}

void DropboxShareOperation::query(const std::string& id, const std::string& token)
{
    network::JSON body = network::JSON::object();
    body["path"] = id;
    send(network::HttpClient::shared().request(network::Method::post, Deployment::current().dropbox.api + "/2/sharing/list_shared_links", body,
             network::ParameterEncoding::json, headers(token)),
        [](ShareOperation& self, const network::JSON& reply, const network::StringResponse& response) {
            const auto& links = json::valueAt(reply, { "links" });
            if (links.is_array()) {
                for (const auto& link : links) {
                    auto url = json::stringAt(link, { "url" });
                    if (url && json::stringAt(link, { "link_permissions", "resolved_visibility", ".tag" }) == "public") {
                        static_cast<DropboxShareOperation&>(self).finishWithLink(*url, response);
                        return;
                    }
                }
            }
            static_cast<DropboxShareOperation&>(self).failWith(response);
        });
}

}
