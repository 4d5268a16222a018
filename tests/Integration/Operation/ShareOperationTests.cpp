#include "Integration/Fakes/FakeServices.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/Share/DropboxShareOperation.hpp"
#include "Integration/Operation/Share/GoogleDriveShareOperation.hpp"
#include "Integration/Operation/Share/ImgurShareOperation.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace integration;
using namespace std::chrono_literals;
using platform::network::JSON;
using support::reply;

class Quiet final : public internal::LogWriter {
public:
    void write(std::string_view) override { }
};

// What an operation sent, in order: "cancel", "finish:<link>", "fail:<description>".
struct Observed {
    std::vector<std::string> events;
    bool onMain = true;

    void attach(const std::shared_ptr<ShareOperation>& operation)
    {
        operation->didFinish().observeValues([this](const std::string& link) { add("finish:" + link); });
        operation->didFail().observeValues([this](const ShareOperation::Reason& reason) { add("fail:" + reason->description()); });
        operation->didCancel().observeValues([this](const platform::reactive::Unit&) { events.push_back("cancel"); });
    }
    void add(std::string event)
    {
        onMain = onMain && platform::foundation::MainQueue::isMainThread();
        events.push_back(std::move(event));
    }
    bool ended() const
    {
        return std::any_of(events.begin(), events.end(), [](const std::string& event) { return event.rfind("finish:", 0) == 0 || event.rfind("fail:", 0) == 0; });
    }
};

class ShareOperationTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        support::EventLoopTest::SetUp();
        Deployment deployment;
        deployment.dropbox = { { "dk", "ds" }, dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL() };
        deployment.googleDrive = { { "gk", "gs" }, google.baseURL(), google.baseURL() };
        deployment.imgur = { { "ik", "is" }, imgur.baseURL() };
        Deployment::setCurrent(deployment);
        previousLogger = internal::Logger::defaultInstance();
        internal::Logger::setDefaultInstance(internal::Logger::make(true, std::make_shared<Quiet>()));
        queue = platform::foundation::OperationQueue::make();
    }
    void TearDown() override
    {
        internal::Logger::setDefaultInstance(previousLogger);
        Deployment::setCurrent(Deployment());
    }

    std::string file(const std::string& name, std::size_t size = 4096)
    {
        auto path = directory.file(name);
        std::ofstream out(path, std::ios::binary);
        for (std::size_t index = 0; index < size; ++index)
            out.put(static_cast<char>((index * 7919 + size) % 251));
        return path;
    }

    static Credential valid() { return Credential("tok", std::nullopt, std::nullopt, std::nullopt); }
    static Credential expiredWithRefresh() { return Credential("old", "r", std::chrono::system_clock::now() - 60s, std::nullopt); }

    void run(const std::shared_ptr<ShareOperation>& operation, Observed& observed)
    {
        observed.attach(operation);
        queue->addOperation(operation);
        ASSERT_TRUE(support::pumpUntil([&] { return observed.ended() && operation->isFinished(); }, 2min));
        ASSERT_TRUE(support::pumpUntil([&] { return queue->operationCount() == 0; }, 60s));
    }

    static std::vector<std::string> without(std::vector<std::string> paths, const std::string& path)
    {
        std::erase(paths, path);
        return paths;
    }

    support::TemporaryDirectory directory;
    fakes::FakeDropbox dropbox;
    fakes::FakeGoogleDrive google;
    fakes::FakeImgur imgur;
    std::shared_ptr<internal::Logger> previousLogger;
    std::shared_ptr<platform::foundation::OperationQueue> queue;
};

TEST_F(ShareOperationTest, DropboxRenewsUploadsAndFindsThePublicLinkOfAnExistingShare)
{
    dropbox.expireToken("old");
    dropbox.setRenewal("r", "new");
    dropbox.setExistingLinks({ { "https://www.dropbox.com/s/team/x", "team_only" }, { "https://www.dropbox.com/s/pub/x?dl=0", "public" } });
    auto path = file("Grüße 😀.gif");
    auto operation = DropboxShareOperation::make(path, Folder::make(std::nullopt, Folder::Path { "/A/B" }), expiredWithRefresh());
    std::vector<OAuthOperation::Reoauth> reoauths;
    operation->reoauth().observeValues([&](const OAuthOperation::Reoauth& value) { reoauths.push_back(value); });
    Observed observed;
    run(operation, observed);
    ASSERT_TRUE(support::pumpUntil([&] { return reoauths.size() == 1; }, 60s));

    EXPECT_EQ(observed.events, (std::vector<std::string> { "finish:https://www.dropbox.com/s/pub/x?dl=0" }));
    EXPECT_TRUE(observed.onMain);
    EXPECT_EQ(without(dropbox.paths(), "/2/users/get_current_account"),
        (std::vector<std::string> { "/oauth2/token", "/2/files/upload", "/2/sharing/create_shared_link_with_settings", "/2/sharing/list_shared_links" }));
    auto requests = dropbox.requests();
    for (const auto& request : requests) {
        if (request.path != "/oauth2/token") {
            EXPECT_EQ(request.header("Authorization"), "Bearer new") << request.path;
        }
    }
    auto upload = *std::find_if(requests.begin(), requests.end(), [](const auto& request) { return request.path == "/2/files/upload"; });
    EXPECT_EQ(upload.header("Dropbox-API-Arg"), R"({"path":"/A/B/Gr\u00fc\u00dfe \ud83d\ude00.gif"})");
    EXPECT_EQ(upload.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(upload.bodySHA256, support::sha256HexOfFile(path));
    EXPECT_EQ(reoauths[0].first.accessToken, "new");
    EXPECT_EQ(reoauths[0].second, "user@example.com");
    EXPECT_TRUE(operation->state().isFinished());
}

TEST_F(ShareOperationTest, DropboxUploadsIntoTheRootAndCreatesALink)
{
    auto operation = DropboxShareOperation::make(file("name.gif"), Folder::make(), valid());
    Observed observed;
    run(operation, observed);
    auto requests = dropbox.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Dropbox-API-Arg"), R"({"path":"/name.gif"})");
    EXPECT_EQ(requests[1].body, R"({"path":"id:1"})");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(observed.events, (std::vector<std::string> { "finish:https://www.dropbox.com/s/new/1?dl=0" }));
}

TEST_F(ShareOperationTest, DropboxSendsLargeFilesThroughAnUploadSession)
{
    auto path = file("big.mp4", 1363149);
    auto operation = DropboxShareOperation::make(path, Folder::make(std::nullopt, "Movies", {}), valid());
    operation->setUploadSession(1024 * 1024, 256 * 1024);
    Observed observed;
    run(operation, observed);
    ASSERT_EQ(observed.events.size(), 1u);
    EXPECT_EQ(observed.events[0].rfind("finish:", 0), 0u) << observed.events[0];
    auto requests = dropbox.requests();
    std::vector<std::string> expected { "/2/files/upload_session/start" };
    std::vector<std::uint64_t> offsets;
    for (const auto& request : requests) {
        if (request.path == "/2/files/upload_session/append_v2")
            offsets.push_back(JSON::parse(request.header("Dropbox-API-Arg"))["cursor"]["offset"].get<std::uint64_t>());
    }
    EXPECT_EQ(offsets, (std::vector<std::uint64_t> { 0, 262144, 524288, 786432, 1048576, 1310720 }));
    auto finish = std::find_if(requests.begin(), requests.end(), [](const auto& request) { return request.path == "/2/files/upload_session/finish"; });
    ASSERT_NE(finish, requests.end());
    EXPECT_EQ(JSON::parse(finish->header("Dropbox-API-Arg")), JSON::parse(R"({"cursor":{"session_id":"session-1","offset":1363149},"commit":{"path":"Movies/big.mp4"}})"));
    EXPECT_EQ(dropbox.uploadedSHA256("Movies/big.mp4"), support::sha256HexOfFile(path));
    EXPECT_EQ(requests.back().path, "/2/sharing/create_shared_link_with_settings");
}

TEST_F(ShareOperationTest, GoogleDriveUploadsAMultipartFormAndOpensTheLink)
{
    struct Case {
        std::string name;
        std::string type;
        std::optional<std::string> folderID;
        std::string parent;
    };
    for (const auto& [name, type, folderID, parent] : std::vector<Case> { { "clip.gif", "image/gif", std::nullopt, "root" }, { "clip.mp4", "video/mp4", "fold-1", "fold-1" } }) {
        google.server.clearRequests();
        auto path = file(name);
        auto operation = GoogleDriveShareOperation::make(path, Folder::make(folderID, "F"), valid());
        Observed observed;
        run(operation, observed);
        auto requests = google.requests();
        ASSERT_EQ(requests.size(), 3u) << name;
        ASSERT_EQ(requests[0].parts.size(), 2u);
        EXPECT_EQ(requests[0].path, "/upload/drive/v3/files");
        EXPECT_EQ(requests[0].rawQuery, "");
        EXPECT_EQ(requests[0].parts[0].name, "gif");
        EXPECT_EQ(requests[0].parts[0].fileName, name);
        EXPECT_EQ(requests[0].parts[0].contentType, type);
        EXPECT_EQ(support::sha256Hex(requests[0].parts[0].content), support::sha256HexOfFile(path));
        EXPECT_EQ(requests[0].parts[1].name, "gif");
        EXPECT_EQ(requests[0].parts[1].contentType, "application/json");
        EXPECT_EQ(requests[0].parts[1].content, R"({"name":")" + name + R"(","originalFilename":")" + name + R"(","parents":[")" + parent + R"("]})");
        EXPECT_EQ(requests[1].rawPath, "/drive/v3/files/file-1/permissions");
        EXPECT_EQ(requests[1].rawQuery, "fields=allowFileDiscovery%2CdisplayName%2Cdomain%2CemailAddress%2CexpirationTime%2Cid%2Ckind%2CphotoLink%2Crole%2Ctype");
        EXPECT_EQ(requests[1].body, R"({"role":"reader","type":"anyone"})");
        EXPECT_EQ(requests[2].method, "GET");
        EXPECT_EQ(requests[2].queryValue("fields"), "webViewLink");
        for (const auto& request : requests)
            EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_EQ(observed.events, (std::vector<std::string> { "finish:https://drive.google.com/file/d/file-1/view?usp=drivesdk" }));
    }
}

TEST_F(ShareOperationTest, GoogleDriveRefusesAPermissionOtherThanAnyoneWithLink)
{
    google.setPermissionID("owner");
    Observed observed;
    run(GoogleDriveShareOperation::make(file("clip.gif"), Folder::make(), valid()), observed);
    EXPECT_EQ(google.requests().size(), 2u);
    ASSERT_EQ(observed.events.size(), 1u);
    EXPECT_EQ(observed.events[0].rfind("fail:", 0), 0u);
}

TEST_F(ShareOperationTest, GoogleDriveKeepsAFileIDOnePathSegment)
{
    google.setFileID("a/b?c");
    Observed observed;
    run(GoogleDriveShareOperation::make(file("clip.gif"), Folder::make(), valid()), observed);
    auto requests = google.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].rawPath, "/drive/v3/files/a%2Fb%3Fc/permissions");
    EXPECT_EQ(requests[2].rawPath, "/drive/v3/files/a%2Fb%3Fc");
}

TEST_F(ShareOperationTest, ImgurUploadsTheFileAndEndsWithItsGifvLink)
{
    auto path = file("clip.gif");
    Observed observed;
    run(ImgurShareOperation::make(path, Folder::make(std::nullopt, Folder::Path { "/ignored" }), valid()), observed);
    EXPECT_EQ(observed.events, (std::vector<std::string> { "finish:https://i.imgur.com/AbCd.gifv" }));
    auto request = imgur.requests().at(0);
    EXPECT_EQ(request.path, "/3/image");
    EXPECT_EQ(request.rawQuery, "");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.bodySHA256, support::sha256HexOfFile(path));

    const std::string noGifv = R"({"data":{"id":"x","link":"https://i.imgur.com/x.gif"},"success":true,"status":200})";
    imgur.script("/3/image", reply(200, noGifv));
    Observed failed;
    run(ImgurShareOperation::make(path, Folder::make(), valid()), failed);
    EXPECT_EQ(failed.events, (std::vector<std::string> { "fail:" + noGifv }));
}

TEST_F(ShareOperationTest, ServiceErrorsEndInOneFailureWithTheirDescription)
{
    struct Case {
        std::string service;
        std::function<void()> prepare;
        std::string description;
        std::size_t requests;
    };
    std::vector<Case> cases {
        { "dropbox", [&] { dropbox.expireToken("tok"); }, "expired_access_token/..", 1 },
        { "dropbox", [&] { dropbox.script("/2/files/upload", reply(409, R"({"error_summary":"path/conflict/file/..","error":{".tag":"path"}})")); }, "path/conflict/file/..", 1 },
        { "dropbox", [&] { dropbox.script("/2/files/upload", reply(429, R"({"error_summary":"too_many_requests/..","error":{"reason":{".tag":"too_many_requests"},"retry_after":30}})")); },
            "too_many_requests/..", 1 },
        { "dropbox", [&] { dropbox.script("/2/sharing/create_shared_link_with_settings", reply(409, R"({"error_summary":"email_not_verified/..","error":{".tag":"email_not_verified"}})")); },
            "email_not_verified/..", 2 },
        { "google", [&] { google.expireToken("tok"); }, "Invalid Credentials", 1 },
        { "google", [&] { google.script("/upload/drive/v3/files", reply(403, R"({"error":{"errors":[{"reason":"rateLimitExceeded"}],"code":403,"message":"Rate Limit Exceeded"}})")); },
            "Rate Limit Exceeded", 1 },
        { "imgur", [&] { imgur.expireToken("tok"); }, "The access token provided has expired.", 1 },
        { "imgur", [&] { imgur.script("/3/image", reply(429, R"({"data":{"error":"Too Many Requests","request":"/3/image","method":"POST"},"success":false,"status":429})")); },
            "Too Many Requests", 1 },
    };
    for (const auto& [service, prepare, description, count] : cases) {
        for (fakes::FakeService* each : std::initializer_list<fakes::FakeService*> { &dropbox, &google, &imgur })
            each->clearScripts();
        dropbox.server.clearRequests();
        google.server.clearRequests();
        imgur.server.clearRequests();
        dropbox.addToken("tok");
        google.addToken("tok");
        imgur.addToken("tok");
        prepare();
        std::shared_ptr<ShareOperation> operation;
        fakes::FakeService* fake = nullptr;
        if (service == "dropbox") {
            operation = DropboxShareOperation::make(file("a.gif"), Folder::make(), valid());
            fake = &dropbox;
        } else if (service == "google") {
            operation = GoogleDriveShareOperation::make(file("a.gif"), Folder::make(), valid());
            fake = &google;
        } else {
            operation = ImgurShareOperation::make(file("a.gif"), Folder::make(), valid());
            fake = &imgur;
        }
        Observed observed;
        run(operation, observed);
        EXPECT_EQ(observed.events, (std::vector<std::string> { "fail:" + description })) << service << " " << description;
        EXPECT_EQ(fake->requests().size(), count) << description;
        EXPECT_TRUE(operation->state().isFailed());
    }
}

TEST_F(ShareOperationTest, CancelDuringAStalledUploadFailsWithTheCancelledRequest)
{
    imgur.server.stall("POST", "/3/image");
    auto operation = ImgurShareOperation::make(file("a.gif", 512 * 1024), Folder::make(), valid());
    Observed observed;
    observed.attach(operation);
    queue->addOperation(operation);
    ASSERT_TRUE(support::pumpUntil([&] { return imgur.server.arrivedCount() == 1 && operation->request(); }, 60s));
    operation->cancel();
    EXPECT_EQ(observed.events, (std::vector<std::string> { "cancel" }));
    ASSERT_TRUE(support::pumpUntil([&] { return observed.ended() && queue->operationCount() == 0; }, 60s));
    EXPECT_EQ(observed.events, (std::vector<std::string> { "cancel", "fail:The request was cancelled." }));
    EXPECT_TRUE(operation->state().isFailed());
    EXPECT_TRUE(operation->isFinished());
    imgur.server.releaseStalls();
}

TEST_F(ShareOperationTest, CancelBeforeQueueingSendsNothing)
{
    auto operation = ImgurShareOperation::make(file("a.gif"), Folder::make(), valid());
    Observed observed;
    observed.attach(operation);
    operation->cancel();
    queue->addOperation(operation);
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(observed.events, (std::vector<std::string> { "cancel" }));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->state().isCancelled());
    EXPECT_EQ(imgur.server.arrivedCount(), 0u);
}

TEST_F(ShareOperationTest, NothingHappensAfterTheEnd)
{
    auto operation = ImgurShareOperation::make(file("a.gif"), Folder::make(), valid());
    Observed observed;
    run(operation, observed);
    Observed late;
    late.attach(operation);
    operation->cancel();
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(observed.events.size(), 1u);
    EXPECT_TRUE(late.events.empty());
    EXPECT_TRUE(operation->state().isFinished());
    EXPECT_EQ(operation->state().result, "https://i.imgur.com/AbCd.gifv");
    EXPECT_EQ(operation->stateProperty()->value().result, "https://i.imgur.com/AbCd.gifv");
}

// A cancel during the token renewal sends no upload, even when the new token
// arrives after the cancel, and a renewal that never answers does not hold the
// operation: its request is abandoned at once.
TEST_F(ShareOperationTest, CancelDuringTheRenewalSendsNoUpload)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> afterCancel;
    };
    const Case cases[] = {
        { "renewal answered after the cancel",
            [&] {
                imgur.setRenewal("r", "new");
                imgur.hold();
            },
            [&] { imgur.releaseHeld(); } },
        { "stalled renewal", [&] { imgur.server.stall("POST", "/oauth2/token"); }, [] { } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        imgur.server.clearRequests();
        imgur.expireToken("old");
        entry.prepare();
        auto before = imgur.server.arrivedCount();
        auto operation = ImgurShareOperation::make(file("a.gif"), Folder::make(), expiredWithRefresh());
        Observed observed;
        observed.attach(operation);
        queue->addOperation(operation);
        ASSERT_TRUE(support::pumpUntil([&] { return imgur.server.arrivedCount() == before + 1; }, 60s));
        operation->cancel();
        entry.afterCancel();
        ASSERT_TRUE(support::pumpUntil([&] { return observed.ended() && queue->operationCount() == 0; }, 2min));
        EXPECT_EQ(observed.events, (std::vector<std::string> { "cancel", "fail:The request was cancelled." }));
        for (const auto& path : imgur.paths())
            EXPECT_NE(path, "/3/image");
    }
    imgur.server.releaseStalls();
}

// A proxy's error page instead of the service's JSON fails the chunk at once, with
// the status and the start of the page.
TEST_F(ShareOperationTest, DropboxChunkAnsweredWithAnErrorPageFailsAtOnce)
{
    dropbox.script("/2/files/upload_session/append_v2",
        reply(502, "<html><body><h1>502 Bad Gateway</h1>" + std::string(2000, ' ') + "</body></html>", "text/html"));
    auto operation = DropboxShareOperation::make(file("big.mp4", 600 * 1024), Folder::make(), valid());
    operation->setUploadSession(256 * 1024, 256 * 1024);
    Observed observed;
    run(operation, observed);
    ASSERT_EQ(observed.events.size(), 1u);
    EXPECT_EQ(observed.events[0].rfind("fail:HTTP 502: <html><body><h1>502 Bad Gateway</h1>", 0), 0u) << observed.events[0];
    std::size_t chunks = 0;
    for (const auto& path : dropbox.paths()) {
        EXPECT_NE(path, "/2/files/upload_session/finish");
        chunks += path == "/2/files/upload_session/append_v2";
    }
    EXPECT_EQ(chunks, 1u);
    EXPECT_TRUE(operation->state().isFailed());
}

}}
