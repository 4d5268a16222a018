#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/Browse/DropboxBrowseOperation.hpp"
#include "Integration/Operation/Browse/GoogleDriveBrowseOperation.hpp"

#include "Platform/Network/HttpClient.hpp"

namespace integration {

namespace network = platform::network;
namespace json = platform::network::json;

namespace {

// A listed entry as a folder, or none when it lacks a text id or a non-empty name
// (a nameless folder would be a root).
std::optional<Folder::Handle> folderOf(const network::JSON& entry)
{
    auto id = json::stringAt(entry, { "id" });
    auto name = json::stringAt(entry, { "name" });
    if (!id || !name || name->empty())
        return std::nullopt;
    return Folder::make(*id, *name);
}

}

// ---- Dropbox ----

std::shared_ptr<DropboxBrowseOperation> DropboxBrowseOperation::make(Folder::Handle folder, int depth, Credential credential)
{
    return std::shared_ptr<DropboxBrowseOperation>(new DropboxBrowseOperation(std::move(folder), depth, std::move(credential)));
}

DropboxBrowseOperation::DropboxBrowseOperation(Folder::Handle folder, int depth, Credential credential)
    : BrowseOperation(std::move(folder), depth, std::move(credential), Service::dropbox)
{
}

void DropboxBrowseOperation::list(const std::optional<std::string>& uri, int depth, const Credential& credential, Completion completion)
{
    network::JSON body = network::JSON::object();
    body["path"] = (!uri || *uri == "/") ? std::string() : *uri;
    auto request = add(network::HttpClient::shared().request(network::Method::post, Deployment::current().dropbox.api + "/2/files/list_folder", body,
        network::ParameterEncoding::json, { bearerHeader(credential.accessToken) }));
    auto self = std::static_pointer_cast<DropboxBrowseOperation>(shared_from_this());
    request->responseJSON(network::mainQueue(), [self, uri, depth, credential, completion](const network::JSONResponse& response) {
        if (self->state().isTerminated())
            return;
        const auto& entries = json::valueAt(response.json, { "entries" });
        if (!entries.is_array()) {
            self->failWith(response);
            return;
        }
        Addresses folders;
        for (const auto& entry : entries) {
            if (json::stringAt(entry, { ".tag" }) != "folder")
                continue;
            const auto& noAccess = json::valueAt(entry, { "sharing_info", "no_access" });
            if (noAccess.is_boolean() && noAccess.get<bool>())
                continue;
            if (auto folder = folderOf(entry))
                folders.emplace_back(*folder, uri.value_or("") + "/" + (*folder)->name());
        }
        self->list(folders, depth, credential, completion);
    });
}

// ---- Google Drive ----

std::shared_ptr<GoogleDriveBrowseOperation> GoogleDriveBrowseOperation::make(Folder::Handle folder, int depth, Credential credential)
{
    return std::shared_ptr<GoogleDriveBrowseOperation>(new GoogleDriveBrowseOperation(std::move(folder), depth, std::move(credential)));
}

GoogleDriveBrowseOperation::GoogleDriveBrowseOperation(Folder::Handle folder, int depth, Credential credential)
    : BrowseOperation(std::move(folder), depth, std::move(credential), Service::googleDrive)
{
}

std::string GoogleDriveBrowseOperation::query(const std::optional<std::string>& parent)
{
    std::string escaped;
    for (char c : parent.value_or("root")) {
        if (c == '\\' || c == '\'')
            escaped += '\\';
        escaped += c;
    }
    return "mimeType = 'application/vnd.google-apps.folder' and '" + escaped + "' in parents";
}

void GoogleDriveBrowseOperation::list(const std::optional<std::string>& uri, int depth, const Credential& credential, Completion completion)
{
    network::JSON parameters = network::JSON::object();
    parameters["q"] = query(uri);
    parameters["fields"] = "files(id,name)";
    auto request = add(network::HttpClient::shared().request(network::Method::get, Deployment::current().googleDrive.api + "/drive/v3/files", parameters,
        network::ParameterEncoding::url, { bearerHeader(credential.accessToken) }));
    auto self = std::static_pointer_cast<GoogleDriveBrowseOperation>(shared_from_this());
    request->responseJSON(network::mainQueue(), [self, depth, credential, completion](const network::JSONResponse& response) {
        if (self->state().isTerminated())
            return;
        const auto& files = json::valueAt(response.json, { "files" });
        if (!files.is_array()) {
            self->failWith(response);
            return;
        }
        Addresses folders;
        for (const auto& file : files) {
            if (auto folder = folderOf(file))
                folders.emplace_back(*folder, (*folder)->id());
        }
        self->list(folders, depth, credential, completion);
    });
}

}
