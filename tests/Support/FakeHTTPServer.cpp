#include "FakeHTTPServer.hpp" // same folder: the library itself does not see tests/ as a root

#include <httplib.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace support {

namespace {

bool equalNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

std::optional<std::string> valueIn(const std::string& encoded, const std::string& name)
{
    std::size_t start = 0;
    while (start <= encoded.size()) {
        auto end = encoded.find('&', start);
        if (end == std::string::npos)
            end = encoded.size();
        auto pair = encoded.substr(start, end - start);
        auto equals = pair.find('=');
        auto key = httplib::detail::decode_url(pair.substr(0, equals), true);
        if (key == name)
            return equals == std::string::npos ? std::string() : httplib::detail::decode_url(pair.substr(equals + 1), true);
        start = end + 1;
    }
    return std::nullopt;
}

std::string hex(const QByteArray& bytes)
{
    return bytes.toHex().toStdString();
}

}

FakeReply reply(int status, std::string body, std::string contentType)
{
    FakeReply made;
    made.status = status;
    made.body = std::move(body);
    made.contentType = std::move(contentType);
    return made;
}

std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (equalNoCase(key, name))
            return value;
    return {};
}

std::optional<std::string> RecordedRequest::queryValue(const std::string& name) const
{
    return valueIn(rawQuery, name);
}

std::optional<std::string> RecordedRequest::formValue(const std::string& name) const
{
    return valueIn(body, name);
}

std::string sha256Hex(const std::string& bytes)
{
    return hex(QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256));
}

std::string sha256HexOfFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hex(hash.result());
}

struct FakeHTTPServer::Machinery {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::uint64_t stallGeneration = 0;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<std::tuple<std::string, std::string, Handler>> prefixRoutes;
    std::vector<RecordedRequest> recorded;
    std::set<std::pair<std::string, std::string>> stalled;
    std::size_t arrived = 0;
    std::uint64_t bodyLimit = 8 * 1024 * 1024;
    std::function<void(const RecordedRequest&, const char*, std::size_t)> sink;

    Handler handlerFor(const std::string& method, const std::string& path)
    {
        std::lock_guard guard(mutex);
        auto found = routes.find({ method, path });
        if (found != routes.end())
            return found->second;
        for (const auto& [routeMethod, prefix, handler] : prefixRoutes)
            if (routeMethod == method && path.rfind(prefix, 0) == 0)
                return handler;
        return nullptr;
    }

    // Waits until a release after `generation`, or the stop.
    void waitStall(std::uint64_t generation)
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return stopping || stallGeneration != generation; });
    }

    void waitDelay(std::chrono::milliseconds delay)
    {
        std::unique_lock lock(mutex);
        released.wait_for(lock, delay, [&] { return stopping; });
    }

    RecordedRequest recordHead(const httplib::Request& request)
    {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        auto query = request.target.find('?');
        recorded.rawPath = request.target.substr(0, query);
        if (query != std::string::npos)
            recorded.rawQuery = request.target.substr(query + 1);
        for (const auto& [name, value] : request.headers)
            recorded.headers.emplace_back(name, value);
        return recorded;
    }

    void handle(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader* reader)
    {
        auto recorded = recordHead(request);
        auto handler = handlerFor(request.method, request.path);
        bool stalls;
        std::uint64_t generation;
        {
            // Counted as arrived in the same step that notes which release it waits
            // for: a test that saw it arrive and then releases always frees it.
            std::lock_guard guard(mutex);
            ++arrived;
            stalls = stalled.count({ request.method, request.path }) > 0;
            generation = stallGeneration;
        }
        // A stall is decided before the body is read, so nothing of it is taken.
        if (stalls) {
            waitStall(generation);
            response.status = 503;
            return;
        }
        std::uint64_t limit;
        std::function<void(const RecordedRequest&, const char*, std::size_t)> bodySink;
        {
            std::lock_guard guard(mutex);
            limit = bodyLimit;
            bodySink = sink;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        auto take = [&](const char* data, std::size_t size) {
            hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
            recorded.bodySize += size;
            if (recorded.body.size() + size <= limit)
                recorded.body.append(data, size);
            if (bodySink)
                bodySink(recorded, data, size);
            return true;
        };
        if (reader) {
            if (request.is_multipart_form_data()) {
                (*reader)(
                    [&](const httplib::MultipartFormData& file) {
                        recorded.parts.push_back({ file.name, file.filename, file.content_type, {} });
                        return true;
                    },
                    [&](const char* data, std::size_t size) {
                        take(data, size);
                        // Parts are held under the same limit as bodies, so a benchmark's
                        // large upload is hashed and counted, never kept.
                        if (!recorded.parts.empty() && recorded.parts.back().content.size() + size <= limit)
                            recorded.parts.back().content.append(data, size);
                        return true;
                    });
            } else {
                (*reader)([&](const char* data, std::size_t size) { return take(data, size); });
            }
        }
        recorded.bodySHA256 = hex(hash.result());
        {
            std::lock_guard guard(mutex);
            this->recorded.push_back(recorded);
        }
        FakeReply reply = handler ? handler(recorded) : support::reply(404, "not found", "text/plain");
        if (reply.delay.count() > 0)
            waitDelay(reply.delay);
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        if (reply.fault == FakeReply::Fault::closeMidBody) {
            auto body = std::make_shared<std::string>(reply.body);
            response.set_content_provider(body->size(), reply.contentType, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    sink.write(body->data(), body->size() / 2);
                return offset == 0 ? true : false;
            });
            return;
        }
        if (!reply.body.empty() || request.method != "HEAD")
            response.set_content(reply.body, reply.contentType.c_str());
    }
};

FakeHTTPServer::FakeHTTPServer()
    : m_machinery(std::make_unique<Machinery>())
{
    auto* machinery = m_machinery.get();
    auto withBody = [machinery](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
        machinery->handle(request, response, &reader);
    };
    auto withoutBody = [machinery](const httplib::Request& request, httplib::Response& response) {
        machinery->handle(request, response, nullptr);
    };
    auto& server = machinery->server;
    server.Get(".*", withoutBody);
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Patch(".*", withBody);
    server.Delete(".*", withBody);
    server.Options(".*", withoutBody);
    server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
    // One request per connection: a kept-alive connection would hold the stop for
    // its whole keep-alive time.
    server.set_keep_alive_max_count(1);
    server.set_read_timeout(60, 0);
    server.set_write_timeout(60, 0);
    machinery->port = server.bind_to_any_port("127.0.0.1");
    if (machinery->port <= 0)
        throw std::runtime_error("FakeHTTPServer: cannot listen on 127.0.0.1");
    machinery->thread = std::thread([machinery] { machinery->server.listen_after_bind(); });
    while (!machinery->server.is_running())
        std::this_thread::yield();
}

FakeHTTPServer::~FakeHTTPServer()
{
    stop();
}

void FakeHTTPServer::stop()
{
    {
        std::lock_guard guard(m_machinery->mutex);
        m_machinery->stopping = true;
    }
    m_machinery->released.notify_all();
    m_machinery->server.stop();
    if (m_machinery->thread.joinable())
        m_machinery->thread.join();
}

int FakeHTTPServer::port() const
{
    return m_machinery->port;
}

std::string FakeHTTPServer::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_machinery->port);
}

void FakeHTTPServer::route(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard guard(m_machinery->mutex);
    m_machinery->routes[{ method, path }] = std::move(handler);
}

void FakeHTTPServer::route(const std::string& method, const std::string& path, FakeReply reply)
{
    route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeHTTPServer::routePrefix(const std::string& method, const std::string& prefix, Handler handler)
{
    std::lock_guard guard(m_machinery->mutex);
    m_machinery->prefixRoutes.emplace_back(method, prefix, std::move(handler));
}

void FakeHTTPServer::setBodyLimit(std::uint64_t bytes)
{
    std::lock_guard guard(m_machinery->mutex);
    m_machinery->bodyLimit = bytes;
}

void FakeHTTPServer::setBodySink(std::function<void(const RecordedRequest&, const char*, std::size_t)> sink)
{
    std::lock_guard guard(m_machinery->mutex);
    m_machinery->sink = std::move(sink);
}

std::vector<RecordedRequest> FakeHTTPServer::requests() const
{
    std::lock_guard guard(m_machinery->mutex);
    return m_machinery->recorded;
}

std::size_t FakeHTTPServer::requestCount() const
{
    std::lock_guard guard(m_machinery->mutex);
    return m_machinery->recorded.size();
}

std::size_t FakeHTTPServer::arrivedCount() const
{
    std::lock_guard guard(m_machinery->mutex);
    return m_machinery->arrived;
}

void FakeHTTPServer::clearRequests()
{
    std::lock_guard guard(m_machinery->mutex);
    m_machinery->recorded.clear();
    m_machinery->arrived = 0;
}

void FakeHTTPServer::stall(const std::string& method, const std::string& path)
{
    std::lock_guard guard(m_machinery->mutex);
    m_machinery->stalled.insert({ method, path });
}

void FakeHTTPServer::releaseStalls()
{
    {
        std::lock_guard guard(m_machinery->mutex);
        ++m_machinery->stallGeneration;
    }
    m_machinery->released.notify_all();
}

}

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: the hand-overs between its own threads (the
// access manager's HTTP thread, posted events, implicitly shared buffers) happen in
// code it cannot see, and the memory those calls touch would be reported as racing.
// What our code shares stays visible: it goes through our own locks.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Network.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}

// The network tests start helper programs (openssl) from a process that already
// runs threads; the child only execs them.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif
