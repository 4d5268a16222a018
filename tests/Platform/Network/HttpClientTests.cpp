#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/MultipartFormData.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/Process.hpp"
#include "Support/SelfSignedTLSServer.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <random>
#include <thread>

using namespace platform::network;
using namespace std::chrono_literals;
using support::FakeHTTPServer;
using support::FakeReply;

namespace {

class HttpClientTest : public support::EventLoopTest {
protected:
    // Waits for the request's one response on the main queue.
    HttpResponse await(const std::shared_ptr<DataRequest>& request, std::chrono::milliseconds bound = 10s)
    {
        std::optional<HttpResponse> result;
        int calls = 0;
        request->response([&](const HttpResponse& response) {
            ++calls;
            result = response;
        });
        EXPECT_TRUE(support::pumpUntil([&] { return result.has_value(); }, bound));
        support::EventLoop::processPending();
        EXPECT_EQ(calls, 1);
        return result.value_or(HttpResponse {});
    }

    static void writeRandomFile(const std::string& path, std::size_t size)
    {
        std::mt19937_64 random(size);
        std::ofstream out(path, std::ios::binary);
        std::vector<std::uint64_t> block(8192);
        for (std::size_t written = 0; written < size;) {
            for (auto& word : block)
                word = random();
            auto chunk = std::min(size - written, block.size() * sizeof(std::uint64_t));
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(chunk));
            written += chunk;
        }
    }

    static int freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    FakeHTTPServer server;
};

}

TEST_F(HttpClientTest, EncodesParametersInQueryFormAndJSON)
{
    server.route("GET", "/files", support::reply(200, "{}"));
    server.route("POST", "/form", support::reply(200, "{}"));
    server.route("POST", "/json", support::reply(200, "{}"));
    const std::string q = "mimeType = 'application/vnd.google-apps.folder' and 'root' in parents";
    await(HttpClient::shared().request(Method::get, server.baseURL() + "/files", JSON { { "q", q }, { "fields", "files(id,name)" } }));
    await(HttpClient::shared().request(Method::post, server.baseURL() + "/form", JSON { { "a", 1 }, { "b", "x y" } }));
    JSON body = JSON::object();
    body["path"] = "/A";
    body["b"] = 1;
    await(HttpClient::shared().request(Method::post, server.baseURL() + "/json", body, ParameterEncoding::json));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].queryValue("q"), q);
    EXPECT_EQ(requests[0].queryValue("fields"), "files(id,name)");
    EXPECT_EQ(requests[1].body, "a=1&b=x%20y");
    EXPECT_EQ(requests[1].header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
    EXPECT_EQ(requests[2].body, R"({"path":"/A","b":1})");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
}

TEST_F(HttpClientTest, RepliesOfEveryStatusDeliverTheirBody)
{
    struct Case {
        int status;
        std::string body;
    };
    std::vector<Case> cases { { 200, "ok" }, { 500, "oops" }, { 409, R"({"error_summary":"path/conflict/"})" }, { 204, "" },
        { 400, "bad" }, { 401, R"({"error":"expired"})" }, { 404, "nope" } };
    for (const auto& [status, body] : cases) {
        server.route("GET", "/s" + std::to_string(status), support::reply(status, body));
        auto request = HttpClient::shared().request(Method::get, server.baseURL() + "/s" + std::to_string(status));
        std::optional<StringResponse> text;
        request->responseString([&](const StringResponse& response) { text = response; });
        auto response = await(request);
        EXPECT_FALSE(response.error) << status << " " << response.error->description();
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body.value_or(""), body) << status;
        EXPECT_EQ(response.body.has_value(), !body.empty()) << status;
        ASSERT_TRUE(support::pumpUntil([&] { return text.has_value(); }, 5s));
        EXPECT_EQ(text->text, body);
    }
}

TEST_F(HttpClientTest, HandlersAddedAfterTheEndRunOnceOnTheirQueue)
{
    server.route("GET", "/late", support::reply(200, "late"));
    auto request = HttpClient::shared().request(Method::get, server.baseURL() + "/late");
    await(request);
    int calls = 0;
    bool onMain = false;
    std::thread([&] {
        request->response([&](const HttpResponse& response) {
            ++calls;
            onMain = platform::foundation::MainQueue::isMainThread() && response.body == "late";
        });
    }).join();
    ASSERT_TRUE(support::pumpUntil([&] { return calls > 0; }, 5s));
    support::EventLoop::processPending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
}

TEST_F(HttpClientTest, TransportFailuresAreErrors)
{
    auto closed = await(HttpClient::shared().request(Method::get, "http://127.0.0.1:" + std::to_string(freePort()) + "/"));
    ASSERT_TRUE(closed.error);
    EXPECT_EQ(closed.error->kind(), HttpError::Kind::cannotConnect);

    auto insecure = await(HttpClient::shared().request(Method::get, "http://example.invalid/"));
    ASSERT_TRUE(insecure.error);
    EXPECT_EQ(insecure.error->kind(), HttpError::Kind::insecureURL);
    for (const auto* url : { "ftp://127.0.0.1/", "file:///etc/passwd", "not a url" }) {
        auto refused = await(HttpClient::shared().request(Method::get, url));
        ASSERT_TRUE(refused.error) << url;
        EXPECT_EQ(refused.error->kind(), HttpError::Kind::insecureURL) << url;
    }

    server.stall("GET", "/stall");
    auto client = HttpClient::make({ .transferTimeout = 200ms });
    auto stalled = await(client->request(Method::get, server.baseURL() + "/stall"));
    ASSERT_TRUE(stalled.error);
    EXPECT_EQ(stalled.error->kind(), HttpError::Kind::timedOut);
    server.releaseStalls();

    support::TemporaryDirectory directory;
    auto missing = await(HttpClient::shared().upload(directory.file("missing"), server.baseURL() + "/up"));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->kind(), HttpError::Kind::fileUnreadable);
}

TEST_F(HttpClientTest, ABodyThatIsNotTextFailsTheStringResponse)
{
    server.route("GET", "/binary", support::reply(200, std::string("\xff\xfe\x00", 3), "application/octet-stream"));
    std::optional<StringResponse> text;
    HttpClient::shared().request(Method::get, server.baseURL() + "/binary")->responseString([&](const StringResponse& response) { text = response; });
    ASSERT_TRUE(support::pumpUntil([&] { return text.has_value(); }, 5s));
    ASSERT_TRUE(text->error);
    EXPECT_EQ(text->error->kind(), HttpError::Kind::bodyNotText);
}

TEST_F(HttpClientTest, SelfSignedCertificatesAreRefusedBeforeAnyBodyIsSent)
{
    support::SelfSignedTLSServer tls;
    ASSERT_TRUE(tls.ready());
    auto response = await(HttpClient::shared().request(Method::post, tls.baseURL() + "/", JSON { { "secret", "SECRET-BODY" } }));
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->kind(), HttpError::Kind::tls) << response.error->description();
    EXPECT_EQ(tls.stop().indexOf("SECRET-BODY"), -1);
}

TEST_F(HttpClientTest, UploadsStreamWholeFilesAndRanges)
{
    support::TemporaryDirectory directory;
    auto path = directory.file("big.bin");
    constexpr std::size_t size = 64 * 1024 * 1024;
    writeRandomFile(path, size);
    server.route("PUT", "/upload", support::reply(200, "{}"));
    server.setBodyLimit(4 * 1024 * 1024);

    auto request = HttpClient::shared().upload(path, server.baseURL() + "/upload", Method::put);
    std::vector<std::int64_t> progress;
    request->uploadProgress(mainQueue(), [&](std::int64_t sent, std::int64_t) { progress.push_back(sent); });
    auto response = await(request, 60s);
    ASSERT_FALSE(response.error);
    ASSERT_EQ(server.requestCount(), 1u);
    auto whole = server.requests()[0];
    EXPECT_EQ(whole.bodySize, size);
    EXPECT_EQ(whole.header("Content-Length"), std::to_string(size));
    EXPECT_EQ(whole.bodySHA256, support::sha256HexOfFile(path));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(size));

    server.clearRequests();
    constexpr std::int64_t offset = 1024 * 1024, length = 3 * 1024 * 1024;
    ASSERT_FALSE(await(HttpClient::shared().upload(path, offset, length, server.baseURL() + "/upload", Method::put)).error);
    auto range = server.requests().at(0);
    std::ifstream in(path, std::ios::binary);
    std::string expected(length, '\0');
    in.seekg(offset);
    in.read(expected.data(), length);
    EXPECT_EQ(range.bodySize, static_cast<std::uint64_t>(length));
    EXPECT_EQ(range.body, expected);
}

TEST_F(HttpClientTest, CancelFromAnotherThreadEndsAStalledUploadOnce)
{
    support::TemporaryDirectory directory;
    auto path = directory.file("small.bin");
    writeRandomFile(path, 256 * 1024);
    server.stall("POST", "/stall");
    auto request = HttpClient::shared().upload(path, server.baseURL() + "/stall");
    int calls = 0;
    std::optional<HttpResponse> result;
    bool onMain = false;
    request->response([&](const HttpResponse& response) {
        ++calls;
        result = response;
        onMain = platform::foundation::MainQueue::isMainThread();
    });
    ASSERT_TRUE(support::pumpUntil([&] { return server.arrivedCount() == 1; }, 10s));
    std::thread([request] { request->cancel(); }).join();
    ASSERT_TRUE(support::pumpUntil([&] { return calls > 0; }, 5s));
    support::pumpUntil([] { return false; }, 50ms); // a second call would come now
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind(), HttpError::Kind::cancelled);
    server.releaseStalls();
}

TEST_F(HttpClientTest, CancelBeforeStartSendsNothing)
{
    server.route("GET", "/never", support::reply(200, ""));
    auto request = HttpClient::shared().request(Method::get, server.baseURL() + "/never");
    request->cancel();
    auto response = await(request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->kind(), HttpError::Kind::cancelled);
    support::pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(HttpClientTest, MultipartPartsArriveInOrderWithEscapedFileNames)
{
    support::TemporaryDirectory directory;
    auto path = directory.file("a.gif");
    writeRandomFile(path, 100 * 1024);
    server.route("POST", "/multipart", support::reply(200, "{}"));
    MultipartFormData form;
    form.append(std::filesystem::path(path), "gif", "a \"b\".gif", "image/gif");
    form.append(std::string(R"({"name":"a"})"), "gif", std::nullopt, "application/json");
    ASSERT_FALSE(await(HttpClient::shared().upload(form, server.baseURL() + "/multipart")).error);
    auto request = server.requests().at(0);
    ASSERT_EQ(request.parts.size(), 2u);
    EXPECT_EQ(request.parts[0].name, "gif");
    EXPECT_EQ(request.parts[0].fileName, "a %22b%22.gif");
    EXPECT_EQ(request.parts[0].contentType, "image/gif");
    EXPECT_EQ(support::sha256Hex(request.parts[0].content), support::sha256HexOfFile(path));
    EXPECT_EQ(request.parts[1].name, "gif");
    EXPECT_EQ(request.parts[1].contentType, "application/json");
    EXPECT_EQ(request.parts[1].content, R"({"name":"a"})");
}

TEST_F(HttpClientTest, RequestsStillRunningEndWhenTheirClientGoes)
{
    server.stall("GET", "/stall");
    auto client = HttpClient::make({});
    auto request = client->request(Method::get, server.baseURL() + "/stall");
    ASSERT_TRUE(support::pumpUntil([&] { return server.arrivedCount() == 1; }, 10s));
    client.reset();
    auto response = await(request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->kind(), HttpError::Kind::cancelled);
    server.releaseStalls();
}

// In a child process of its own: the test process keeps its application to the end.
TEST(HttpClientLifetimeDeathTest, TheApplicationsEndEndsTheSharedClientAndExitWaitsForNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        FakeHTTPServer server;
        server.route("GET", "/r", support::reply(200, "ok"));
        auto inlineQueue = [](std::function<void()> block) { block(); };
        auto outcome = [&](const std::shared_ptr<DataRequest>& request) {
            auto promise = std::make_shared<std::promise<HttpResponse>>();
            auto future = promise->get_future();
            request->response(inlineQueue, [promise](const HttpResponse& response) { promise->set_value(response); });
            return future.wait_for(10s) == std::future_status::ready ? std::optional(future.get()) : std::nullopt;
        };
        {
            int argc = 1;
            char name[] = "http-client-lifetime";
            char* argv[] = { name, nullptr };
            QCoreApplication application(argc, argv);
            auto before = outcome(HttpClient::shared().request(Method::get, server.baseURL() + "/r"));
            if (!before || before->status != 200)
                return 1;
        }
        // The client ended with the application: a request fails at once, sends nothing.
        auto after = outcome(HttpClient::shared().request(Method::get, server.baseURL() + "/r"));
        if (!after || !after->error || after->error->kind() != HttpError::Kind::cancelled)
            return 2;
        return server.requestCount() == 1 ? 0 : 3;
    };
    // The exit runs the shared client's static destructor after the application is gone.
    EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}
