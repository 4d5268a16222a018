#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/MultipartFormData.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/PeakMemory.hpp"
#include "Support/Process.hpp"
#include "Support/SelfSignedTLSServer.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <future>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::network;
using namespace std::chrono_literals;
using support::FakeHTTPServer;
using support::FakeReply;

class HttpClientTest : public support::EventLoopTest {
protected:
    // Waits for the request's one response on the main queue; the bound only guards
    // against a hang.
    HttpResponse await(const std::shared_ptr<DataRequest>& request, std::chrono::milliseconds bound = 5min)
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
        ASSERT_TRUE(support::pumpUntil([&] { return text.has_value(); }, 60s));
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
    ASSERT_TRUE(support::pumpUntil([&] { return calls > 0; }, 60s));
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
    ASSERT_TRUE(support::pumpUntil([&] { return text.has_value(); }, 60s));
    ASSERT_TRUE(text->error);
    EXPECT_EQ(text->error->kind(), HttpError::Kind::bodyNotText);
}

// JSON replies reach their handler decoded, on the handler's queue; a reply that is
// no JSON object or array, or no text, gives null beside its text or error.
TEST_F(HttpClientTest, JSONRepliesArriveDecodedOnTheirQueue)
{
    std::string large = "{\"entries\":[";
    for (int index = 0; index < 100'000; ++index)
        large += (index ? ",{\"name\":\"" : "{\"name\":\"") + std::to_string(index) + "\",\"tag\":\"folder\"}";
    large += "]}";
    struct Case {
        std::string name;
        std::string body;
        JSON expected;
        bool error;
    };
    const std::vector<Case> cases {
        { "object", R"({"a":1,"b":[true]})", JSON { { "a", 1 }, { "b", { true } } }, false },
        { "array", "[1,2]", JSON::array({ 1, 2 }), false },
        { "plain text", "Bad Gateway", JSON(), false },
        { "a bare number", "42", JSON(), false },
        { "no text", std::string("\xff\xfe\x00", 3), JSON(), true },
        { "large", large, JSON::parse(large), false },
    };
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.name);
        // A type the test server sends as it is: it would spend seconds compressing the large reply.
        server.route("GET", "/" + std::to_string(&reply - cases.data()), support::reply(200, reply.body, "application/octet-stream"));
        // Shared with the request, so a reply that comes after a failed wait finds it alive.
        struct Arrival {
            std::optional<JSONResponse> decoded;
            std::atomic<int> queued { 0 };
        };
        auto arrival = std::make_shared<Arrival>();
        Queue counting = [arrival](std::function<void()> block) {
            ++arrival->queued;
            platform::foundation::MainQueue::async(std::move(block));
        };
        HttpClient::shared().request(Method::get, server.baseURL() + "/" + std::to_string(&reply - cases.data()))->responseJSON(counting, [arrival](const JSONResponse& response) {
            EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
            arrival->decoded = response;
        });
        // A guard against a hang only: a loaded machine may take long over the large reply.
        ASSERT_TRUE(support::pumpUntil([&] { return arrival->decoded.has_value(); }, 120s));
        const auto& decoded = arrival->decoded;
        EXPECT_EQ(arrival->queued.load(), 1);
        EXPECT_EQ(decoded->status, 200);
        EXPECT_EQ(decoded->error.has_value(), reply.error);
        EXPECT_EQ(decoded->json, reply.expected);
        if (!reply.error) {
            EXPECT_EQ(decoded->text, reply.body);
        }
    }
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
    auto response = await(request);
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
    ASSERT_TRUE(support::pumpUntil([&] { return server.arrivedCount() == 1; }, 60s));
    std::thread([request] { request->cancel(); }).join();
    ASSERT_TRUE(support::pumpUntil([&] { return calls > 0; }, 60s));
    // The aborted transfer ends on the client's thread before a request made after it
    // starts there, and its answer reaches the main thread first: once the later
    // request is answered, a second call would have come.
    server.route("GET", "/after", support::reply(200, ""));
    ASSERT_FALSE(await(HttpClient::shared().request(Method::get, server.baseURL() + "/after")).error);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind(), HttpError::Kind::cancelled);
    server.releaseStalls();
}

TEST_F(HttpClientTest, CancelBeforeStartSendsNothing)
{
    server.route("GET", "/first", support::reply(200, ""));
    server.route("GET", "/never", support::reply(200, ""));
    server.route("GET", "/after", support::reply(200, ""));
    auto client = HttpClient::make({});
    // The first request's answer is handed to a queue that runs on the client's
    // network thread and holds it there until released: the next request cannot
    // start before that, so its cancel surely comes first.
    std::promise<void> held;
    auto heldNow = held.get_future();
    std::promise<void> release;
    auto released = release.get_future().share();
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void operator()()
        {
            if (!std::exchange(done, true))
                promise.set_value();
        }
        ~Release() { (*this)(); }
    } releaseGuard { release };
    auto holdingQueue = [&held, released](std::function<void()> block) {
        held.set_value();
        released.wait();
        block();
    };
    client->request(Method::get, server.baseURL() + "/first")->response(holdingQueue, [](const HttpResponse&) {});
    ASSERT_EQ(heldNow.wait_for(60s), std::future_status::ready);

    auto request = client->request(Method::get, server.baseURL() + "/never");
    request->cancel();
    releaseGuard();
    auto response = await(request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->kind(), HttpError::Kind::cancelled);
    // Requests leave in the order they are made: once a later one has been answered,
    // the cancelled one would have arrived before it.
    ASSERT_FALSE(await(client->request(Method::get, server.baseURL() + "/after")).error);
    std::string arrived;
    for (const auto& received : server.requests())
        arrived += " " + received.path;
    EXPECT_EQ(arrived, " /first /after");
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
    ASSERT_TRUE(support::pumpUntil([&] { return server.arrivedCount() == 1; }, 60s));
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
            return future.wait_for(2min) == std::future_status::ready ? std::optional(future.get()) : std::nullopt;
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

// A loopback server that answers one connection with a scripted byte stream: the
// head, then body pieces as `next` hands them out (an empty piece ends the reply),
// each after `pause`. It stops at the first write the client refuses.
class StreamingServer {
public:
    using Next = std::function<std::string()>;

    StreamingServer(std::string head, Next next, std::chrono::milliseconds pause)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, head = std::move(head), next = std::move(next), pause] {
            int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // Reads the request's head before answering.
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            bool open = send(connection, head);
            while (open && !m_stopping) {
                auto piece = next();
                if (piece.empty())
                    break;
                if (pause.count() > 0) {
                    std::unique_lock guard(m_mutex);
                    m_wake.wait_for(guard, pause, [this] { return m_stopping.load(); });
                }
                open = send(connection, piece);
                if (open)
                    m_sent += piece.size();
            }
            ::close(connection);
        });
    }

    ~StreamingServer()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    std::uint64_t sent() const { return m_sent; }

private:
    static bool send(int connection, const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            auto wrote = ::send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopping { false };
    std::atomic<std::uint64_t> m_sent { 0 };
};

// A server cannot make the client keep more than its limit: an announced length
// past it ends the request at the head, an endless body after the limit was read.
TEST_F(HttpClientTest, RepliesPastTheLimitFailAfterReadingAtMostTheLimit)
{
    constexpr std::uint64_t total = 512ull << 20;
    const std::string block(1 << 16, 'x');
    std::ostringstream chunkSize;
    chunkSize << std::hex << block.size();
    const std::string chunk = chunkSize.str() + "\r\n" + block + "\r\n";
    struct Case {
        const char* name;
        std::string head;
        bool chunked;
        Method method;
    };
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        { "announced", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n", false, Method::get },
        { "unannounced", "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n", false, Method::get },
        { "chunked", chunkedHead, true, Method::get },
        { "unannounced, to a post", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", false, Method::post },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::uint64_t handed = 0;
        StreamingServer streaming(entry.head, [&] {
            if (handed >= total)
                return std::string();
            handed += block.size();
            return entry.chunked ? chunk : block;
        }, 0ms);
        support::resetPeakResident();
        auto before = support::peakResidentKiB();
        auto response = await(HttpClient::shared().request(entry.method, streaming.url()));
        auto growth = support::peakResidentKiB() - before;
        ASSERT_TRUE(response.error);
        EXPECT_EQ(response.error->kind(), HttpError::Kind::replyTooLarge);
        EXPECT_EQ(response.error->description(), "reply too large (more than 8 MiB)");
        EXPECT_FALSE(response.body);
        EXPECT_LT(growth, 100 * 1024) << "KiB";
        EXPECT_LT(handed, total);
    }

    // Exactly at the limit is still a reply.
    auto limited = HttpClient::make({ .maximumReplySize = 1000 });
    server.route("GET", "/fits", support::reply(200, std::string(1000, 'a'), "text/plain"));
    server.route("GET", "/over", support::reply(200, std::string(1001, 'a'), "text/plain"));
    auto fits = await(limited->request(Method::get, server.baseURL() + "/fits"));
    ASSERT_FALSE(fits.error);
    EXPECT_EQ(fits.body, std::string(1000, 'a'));
    auto over = await(limited->request(Method::get, server.baseURL() + "/over"));
    ASSERT_TRUE(over.error);
    EXPECT_EQ(over.error->kind(), HttpError::Kind::replyTooLarge);
}

// A reply that keeps moving, one byte at a time, still ends at the request's deadline.
TEST_F(HttpClientTest, ATricklingReplyEndsAtItsDeadline)
{
    StreamingServer streaming("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
        [] { return std::string(" "); }, 20ms);
    auto client = HttpClient::make({ .transferTimeout = 60s, .requestDeadline = 1s });
    auto response = await(client->request(Method::get, streaming.url()));
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->kind(), HttpError::Kind::timedOut);
    EXPECT_EQ(response.error->description(), "The request did not finish within 1 seconds.");
    EXPECT_GT(streaming.sent(), 0u);
}

TEST(HttpClientDeadline, UploadsGetTimeInProportionToTheirSize)
{
    HttpClient::Options options { .requestDeadline = 60s, .minimumUploadRate = 1000 };
    struct Row {
        std::int64_t bytes;
        std::chrono::milliseconds deadline;
    };
    for (auto row : { Row { 0, 60s }, Row { 1000, 60s }, Row { 60'000, 60s }, Row { 120'000, 120s }, Row { 120'500, 120'500ms },
             Row { std::int64_t(1) << 40, std::chrono::milliseconds((std::int64_t(1) << 40)) } }) {
        EXPECT_EQ(HttpClient::deadline(options, row.bytes), row.deadline) << row.bytes;
    }
}

}}
