#include "Integration/Fakes/FakeServices.hpp"

#include "Platform/Network/JSON.hpp"

#include <QCryptographicHash>

namespace fakes {

using platform::network::JSON;
using support::FakeReply;
using support::RecordedRequest;
using support::reply;

std::vector<std::string> FakeService::paths() const
{
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    return paths;
}

void FakeService::addToken(const std::string& token)
{
    std::lock_guard guard(mutex);
    expiredTokens.erase(token);
    validTokens.insert(token);
}

void FakeService::clearScripts()
{
    std::lock_guard guard(mutex);
    scripts.clear();
}

void FakeService::expireToken(const std::string& token)
{
    std::lock_guard guard(mutex);
    validTokens.erase(token);
    expiredTokens.insert(token);
}

void FakeService::setRenewal(const std::string& refreshToken, const std::string& accessToken)
{
    std::lock_guard guard(mutex);
    renewals[refreshToken] = accessToken;
}

void FakeService::script(const std::string& path, FakeReply scriptedReply)
{
    std::lock_guard guard(mutex);
    scripts[path] = std::move(scriptedReply);
}

void FakeService::hold()
{
    std::lock_guard guard(mutex);
    m_holding = true;
}

void FakeService::releaseHeld()
{
    {
        std::lock_guard guard(mutex);
        m_holding = false;
    }
    m_released.notify_all();
}

void FakeService::stop()
{
    {
        std::lock_guard guard(mutex);
        m_stopped = true;
    }
    m_released.notify_all();
    server.stop();
}

void FakeService::waitWhileHeld(std::unique_lock<std::mutex>& lock)
{
    m_released.wait(lock, [this] { return !m_holding || m_stopped; });
}

std::optional<FakeReply> FakeService::refuse(const RecordedRequest& request)
{
    auto authorization = request.header("Authorization");
    std::string token = authorization.rfind("Bearer ", 0) == 0 ? authorization.substr(7) : std::string();
    std::lock_guard guard(mutex);
    if (expiredTokens.count(token))
        return expired();
    if (!validTokens.count(token))
        return invalid();
    return std::nullopt;
}

std::optional<FakeReply> FakeService::scripted(const std::string& path)
{
    std::unique_lock lock(mutex);
    auto found = scripts.find(path);
    if (found == scripts.end())
        return std::nullopt;
    auto answer = found->second;
    waitWhileHeld(lock);
    return answer;
}

void FakeService::routeToken(const std::string& path)
{
    server.route("POST", path, [this](const RecordedRequest& request) {
        auto refreshToken = request.formValue("refresh_token").value_or("");
        std::unique_lock lock(mutex);
        // A code from the sign-in page becomes a new valid token of its own.
        if (request.formValue("grant_type") == "authorization_code" && request.formValue("code").has_value()) {
            auto token = "tok-" + std::to_string(++issuedTokens);
            validTokens.insert(token);
            return reply(200, JSON { { "access_token", token }, { "refresh_token", "ref-" + std::to_string(issuedTokens) }, { "token_type", "bearer" }, { "expires_in", 14400 } }.dump());
        }
        auto found = renewals.find(refreshToken);
        if (request.formValue("grant_type") != "refresh_token" || found == renewals.end())
            return reply(400, R"({"error":"invalid_grant"})");
        auto accessToken = found->second;
        validTokens.insert(accessToken);
        waitWhileHeld(lock);
        return reply(200, JSON { { "access_token", accessToken }, { "token_type", "bearer" }, { "expires_in", 14400 } }.dump());
    });
}

// ---- Dropbox ----

namespace {

FakeReply dropboxError(int status, const std::string& summary, const std::string& tag)
{
    return reply(status, JSON { { "error_summary", summary }, { "error", JSON { { ".tag", tag } } } }.dump());
}

bool isASCII(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

}

FakeReply FakeDropbox::expired() const
{
    return dropboxError(401, "expired_access_token/..", "expired_access_token");
}

FakeReply FakeDropbox::invalid() const
{
    return dropboxError(401, "invalid_access_token/..", "invalid_access_token");
}

FakeDropbox::FakeDropbox()
{
    routeToken("/oauth2/token");
    server.setBodyLimit(1ULL << 40);
    server.route("POST", "/2/users/get_current_account", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        return reply(200, R"({"account_id":"dbid:1","email":"user@example.com"})");
    });
    auto argument = [](const RecordedRequest& request) -> std::optional<JSON> {
        auto text = request.header("Dropbox-API-Arg");
        if (!isASCII(text))
            return std::nullopt;
        auto value = JSON::parse(text, nullptr, false);
        return value.is_discarded() ? std::nullopt : std::optional<JSON>(value);
    };
    auto badArgument = reply(400, "Error in call to API function \"files/upload\": HTTP header \"Dropbox-API-Arg\": could not decode input as JSON",
        "text/plain; charset=utf-8");
    server.route("POST", "/2/files/upload", [=, this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        auto arg = argument(request);
        if (!arg)
            return badArgument;
        if (auto override = scripted(request.path))
            return *override;
        auto path = arg->value("path", "");
        std::lock_guard guard(mutex);
        uploaded[path] = request.bodySHA256;
        auto id = "id:" + std::to_string(nextId++);
        return reply(200, JSON { { "name", path.substr(path.rfind('/') + 1) }, { "path_display", path }, { "id", id }, { "size", request.bodySize } }.dump());
    });
    server.route("POST", "/2/files/upload_session/start", [=, this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (!argument(request))
            return badArgument;
        std::lock_guard guard(mutex);
        auto session = "session-" + std::to_string(nextId++);
        sessions[session].take(request);
        return reply(200, JSON { { "session_id", session } }.dump());
    });
    server.route("POST", "/2/files/upload_session/append_v2", [=, this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        auto arg = argument(request);
        if (!arg)
            return badArgument;
        std::lock_guard guard(mutex);
        auto session = (*arg)["cursor"].value("session_id", "");
        auto offset = (*arg)["cursor"].value("offset", std::uint64_t(0));
        auto found = sessions.find(session);
        if (found == sessions.end())
            return dropboxError(409, "lookup_failed/not_found/..", "lookup_failed");
        if (offset != found->second.size)
            return reply(409, JSON { { "error_summary", "lookup_failed/incorrect_offset/.." },
                                  { "error", JSON { { ".tag", "incorrect_offset" }, { "correct_offset", found->second.size } } } }.dump());
        found->second.take(request);
        return reply(200, "null");
    });
    server.route("POST", "/2/files/upload_session/finish", [=, this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        auto arg = argument(request);
        if (!arg)
            return badArgument;
        std::lock_guard guard(mutex);
        auto session = (*arg)["cursor"].value("session_id", "");
        auto offset = (*arg)["cursor"].value("offset", std::uint64_t(0));
        auto found = sessions.find(session);
        if (found == sessions.end())
            return dropboxError(409, "lookup_failed/not_found/..", "lookup_failed");
        found->second.take(request);
        if (offset != found->second.size)
            return dropboxError(409, "lookup_failed/incorrect_offset/..", "incorrect_offset");
        auto path = (*arg)["commit"].value("path", "");
        uploaded[path] = found->second.isWhole ? support::sha256Hex(found->second.bytes) : std::string();
        auto id = "id:" + std::to_string(nextId++);
        return reply(200, JSON { { "name", path.substr(path.rfind('/') + 1) }, { "path_display", path }, { "id", id }, { "size", found->second.size } }.dump());
    });
    server.route("POST", "/2/sharing/create_shared_link_with_settings", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        std::lock_guard guard(mutex);
        if (!existingLinks.empty())
            return dropboxError(409, "shared_link_already_exists/..", "shared_link_already_exists");
        auto path = JSON::parse(request.body, nullptr, false).value("path", "");
        return reply(200, JSON { { ".tag", "file" }, { "url", "https://www.dropbox.com/s/new/" + path.substr(3) + "?dl=0" } }.dump());
    });
    server.route("POST", "/2/sharing/list_shared_links", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        std::lock_guard guard(mutex);
        JSON links = JSON::array();
        for (const auto& [url, visibility] : existingLinks)
            links.push_back(JSON { { "url", url }, { "link_permissions", JSON { { "resolved_visibility", JSON { { ".tag", visibility } } } } } });
        return reply(200, JSON { { "links", links }, { "has_more", false } }.dump());
    });
    server.route("POST", "/2/files/list_folder", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        auto body = JSON::parse(request.body, nullptr, false);
        auto path = body.is_object() ? body.value("path", "") : std::string();
        if (auto override = scripted("list_folder:" + path))
            return *override;
        std::lock_guard guard(mutex);
        auto found = folders.find(path);
        if (found == folders.end())
            return dropboxError(409, "path/not_found/..", "path");
        JSON entries = JSON::array();
        for (const auto& entry : found->second)
            entries.push_back(JSON::parse(entry));
        return reply(200, JSON { { "entries", entries }, { "cursor", "c" }, { "has_more", false } }.dump());
    });
}

void FakeDropbox::Session::take(const RecordedRequest& request)
{
    size += request.bodySize;
    if (request.body.size() == request.bodySize)
        bytes += request.body;
    else
        isWhole = false;
}

void FakeDropbox::setExistingLinks(std::vector<std::pair<std::string, std::string>> urlAndVisibility)
{
    std::lock_guard guard(mutex);
    existingLinks = std::move(urlAndVisibility);
}

void FakeDropbox::setFolder(const std::string& path, std::vector<std::string> entries)
{
    std::lock_guard guard(mutex);
    folders[path] = std::move(entries);
}

std::string FakeDropbox::uploadedSHA256(const std::string& path) const
{
    std::lock_guard guard(mutex);
    auto found = uploaded.find(path);
    return found == uploaded.end() ? std::string() : found->second;
}

// ---- Google Drive ----

FakeReply FakeGoogleDrive::expired() const
{
    return reply(401, R"({"error":{"errors":[{"domain":"global","reason":"authError","message":"Invalid Credentials","locationType":"header","location":"Authorization"}],"code":401,"message":"Invalid Credentials"}})");
}

FakeReply FakeGoogleDrive::invalid() const
{
    return expired();
}

FakeGoogleDrive::FakeGoogleDrive()
{
    routeToken("/o/oauth2/token");
    server.route("POST", "/oauth2/v1/tokeninfo", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        return reply(200, R"({"email":"user@example.com","verified_email":true})");
    });
    server.route("POST", "/upload/drive/v3/files", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        if (request.parts.size() != 2)
            return reply(400, R"({"error":{"code":400,"message":"Bad multipart request"}})");
        std::lock_guard guard(mutex);
        return reply(200, JSON { { "kind", "drive#file" }, { "id", fileID }, { "name", "x" } }.dump());
    });
    server.routePrefix("POST", "/drive/v3/files/", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted("permissions"))
            return *override;
        std::lock_guard guard(mutex);
        return reply(200, JSON { { "kind", "drive#permission" }, { "id", permissionID }, { "type", "anyone" }, { "role", "reader" } }.dump());
    });
    server.routePrefix("GET", "/drive/v3/files/", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted("webViewLink"))
            return *override;
        auto id = request.rawPath.substr(std::string("/drive/v3/files/").size());
        return reply(200, JSON { { "webViewLink", "https://drive.google.com/file/d/" + id + "/view?usp=drivesdk" } }.dump());
    });
    server.route("GET", "/drive/v3/files", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        auto q = request.queryValue("q").value_or("");
        if (auto override = scripted("q:" + q))
            return *override;
        // "mimeType = '…folder' and '<id>' in parents"
        auto start = q.find("and '");
        auto end = q.rfind("' in parents");
        if (start == std::string::npos || end == std::string::npos)
            return reply(400, R"({"error":{"code":400,"message":"Invalid Value"}})");
        auto parent = q.substr(start + 5, end - start - 5);
        std::lock_guard guard(mutex);
        JSON files = JSON::array();
        for (const auto& file : children[parent])
            files.push_back(JSON::parse(file));
        return reply(200, JSON { { "files", files } }.dump());
    });
}

void FakeGoogleDrive::setFileID(const std::string& id)
{
    std::lock_guard guard(mutex);
    fileID = id;
}

void FakeGoogleDrive::setPermissionID(const std::string& id)
{
    std::lock_guard guard(mutex);
    permissionID = id;
}

void FakeGoogleDrive::setChildren(const std::string& parent, std::vector<std::string> files)
{
    std::lock_guard guard(mutex);
    children[parent] = std::move(files);
}

// ---- Imgur ----

FakeReply FakeImgur::expired() const
{
    return reply(401, R"({"data":{"error":"The access token provided has expired.","request":"/3/image","method":"POST"},"success":false,"status":401})");
}

FakeReply FakeImgur::invalid() const
{
    return reply(403, R"({"data":{"error":"The access token provided is invalid.","request":"/3/image","method":"POST"},"success":false,"status":403})");
}

FakeImgur::FakeImgur()
{
    routeToken("/oauth2/token");
    server.route("GET", "/3/account", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        return reply(200, R"({"data":{"url":"someone","email":"user@example.com"},"success":true,"status":200})");
    });
    server.route("POST", "/3/image", [this](const RecordedRequest& request) {
        if (auto refused = refuse(request))
            return *refused;
        if (auto override = scripted(request.path))
            return *override;
        return reply(200, R"({"data":{"id":"AbCd","type":"image/gif","link":"https://i.imgur.com/AbCd.gif","gifv":"https://i.imgur.com/AbCd.gifv"},"success":true,"status":200})");
    });
}

}
