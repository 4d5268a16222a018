#pragma once

#include "Support/FakeHTTPServer.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// What the three cloud fakes share: one loopback server, bearer tokens that are
// valid or expired, an authorisation code exchanged for a new token "tok-<n>",
// renewal of a refresh token into a new access token, and
// scripted replies that stand in for a route's own answer once the token passed.
class FakeService {
public:
    virtual ~FakeService() = default;
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    support::FakeHTTPServer server;

    std::string baseURL() const { return server.baseURL(); }
    std::vector<support::RecordedRequest> requests() const { return server.requests(); }
    std::vector<std::string> paths() const;

    void addToken(const std::string& token);
    void expireToken(const std::string& token);
    // The next renewal of `refreshToken` answers with `accessToken`, which becomes valid.
    void setRenewal(const std::string& refreshToken, const std::string& accessToken);
    // Replaces the answer of `path` (after the token check) with `reply`.
    void script(const std::string& path, support::FakeReply reply);
    void clearScripts();
    // Until `releaseHeld()` (or the fake's end), renewals and scripted replies are
    // composed but not sent: a test acts while they are in flight and then lets
    // them arrive late, in an order of its own choosing rather than a delay's.
    void hold();
    void releaseHeld();

protected:
    FakeService() = default;
    // Lets go of held replies for good and stops the server; every fake's destructor
    // calls it, as the server waits for its handlers.
    void stop();

    // Checks the bearer token: an answer to send instead, or none.
    std::optional<support::FakeReply> refuse(const support::RecordedRequest& request);
    std::optional<support::FakeReply> scripted(const std::string& path);
    // Waits while replies are held; `lock` holds `mutex`.
    void waitWhileHeld(std::unique_lock<std::mutex>& lock);
    void routeToken(const std::string& path);
    virtual support::FakeReply expired() const = 0;
    virtual support::FakeReply invalid() const = 0;

    mutable std::mutex mutex;
    std::set<std::string> validTokens { "tok" };
    std::set<std::string> expiredTokens;
    std::map<std::string, std::string> renewals;
    std::map<std::string, support::FakeReply> scripts;
    int issuedTokens = 0;

private:
    std::condition_variable m_released;
    bool m_holding = false;
    bool m_stopped = false;
};

// Dropbox's OAuth, account, upload (single and session), shared-link and listing
// endpoints, as documented: errors as {"error_summary", "error": {".tag"}}, 401 for
// bad tokens, 400 with plain text for a non-ASCII Dropbox-API-Arg, 409 for path
// errors, incorrect_offset in sessions.
class FakeDropbox final : public FakeService {
public:
    FakeDropbox();
    ~FakeDropbox() override { stop(); }

    // Links that list_shared_links answers with; when set, creating a link answers
    // 409 shared_link_already_exists.
    void setExistingLinks(std::vector<std::pair<std::string, std::string>> urlAndVisibility);
    // Folders for list_folder: a folder path ("" for the root) → entries (JSON objects).
    void setFolder(const std::string& path, std::vector<std::string> entries);
    // Bytes that reached the file of `path` (single upload or session).
    std::string uploadedSHA256(const std::string& path) const;

protected:
    support::FakeReply expired() const override;
    support::FakeReply invalid() const override;

private:
    std::vector<std::pair<std::string, std::string>> existingLinks;
    std::map<std::string, std::vector<std::string>> folders;
    std::map<std::string, std::string> uploaded;          // path → sha256
    struct Session {
        std::uint64_t size = 0;
        std::string bytes;   // while every chunk was held whole
        bool isWhole = true;
        void take(const support::RecordedRequest& request);
    };
    std::map<std::string, Session> sessions;
    int nextId = 1;
};

// Drive v3: multipart upload, permissions, the web view link, folder listings.
class FakeGoogleDrive final : public FakeService {
public:
    FakeGoogleDrive();
    ~FakeGoogleDrive() override { stop(); }

    void setFileID(const std::string& id);
    void setPermissionID(const std::string& id);
    // Listing answers by parent id ("root" for the root): entries as JSON objects.
    void setChildren(const std::string& parent, std::vector<std::string> files);

protected:
    support::FakeReply expired() const override;
    support::FakeReply invalid() const override;

private:
    std::string fileID = "file-1";
    std::string permissionID = "anyoneWithLink";
    std::map<std::string, std::vector<std::string>> children;
};

// Imgur v3: POST /3/image.
class FakeImgur final : public FakeService {
public:
    FakeImgur();
    ~FakeImgur() override { stop(); }

protected:
    support::FakeReply expired() const override;
    support::FakeReply invalid() const override;
};

}
