#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// One request as the fake server received it.
struct RecordedRequest {
    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
    };

    std::string method;
    std::string path;     // decoded path
    std::string rawPath;  // the path as sent, percent escapes kept
    std::string rawQuery; // the query as sent, without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;     // held only up to the server's body limit
    std::uint64_t bodySize = 0;
    std::string bodySHA256; // lower-case hex of the whole body
    std::vector<Part> parts; // of a multipart/form-data body

    std::string header(const std::string& name) const; // "" when absent; any case
    std::optional<std::string> queryValue(const std::string& name) const; // decoded
    std::optional<std::string> formValue(const std::string& name) const;  // of a form body
};

// A scripted reply.
struct FakeReply {
    enum class Fault {
        none,
        closeMidBody, // announce the body's length, send half of it, close
    };

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay { 0 }; // before answering (after reading the body)
    Fault fault = Fault::none;
};

// A reply of that status and body (JSON unless another content type is given).
FakeReply reply(int status, std::string body, std::string contentType = "application/json");

// An HTTP server on 127.0.0.1 at a free port, in threads of its own, for tests and
// benchmarks of the network code. Records every request and answers from routes
// (method and exact path) or, failing those, with 404. Stops with its owner.
class FakeHTTPServer {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    FakeHTTPServer();
    ~FakeHTTPServer();
    FakeHTTPServer(const FakeHTTPServer&) = delete;
    // Releases stalls, stops listening and waits for every handler to return. Owners
    // whose routes use their own fields call it before those fields go.
    void stop();
    FakeHTTPServer& operator=(const FakeHTTPServer&) = delete;

    int port() const;
    std::string baseURL() const; // "http://127.0.0.1:<port>"

    void route(const std::string& method, const std::string& path, Handler handler);
    void route(const std::string& method, const std::string& path, FakeReply reply);
    // Routes whose path starts with `prefix` (after the exact routes).
    void routePrefix(const std::string& method, const std::string& prefix, Handler handler);

    // Bodies above this size are not held (only their size and digest). Default 8 MiB.
    void setBodyLimit(std::uint64_t bytes);
    // When set, the stream of every body is also handed to this sink (server threads).
    void setBodySink(std::function<void(const RecordedRequest&, const char*, std::size_t)> sink);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Requests that have arrived (headers read), answered or not: counts stalls too.
    std::size_t arrivedCount() const;
    void clearRequests();
    // Requests to this route are accepted and then neither read nor answered until
    // `releaseStalls()` or the server stops (they are not recorded, only counted as arrived).
    void stall(const std::string& method, const std::string& path);
    void releaseStalls();

private:
    struct Machinery;
    std::unique_ptr<Machinery> m_machinery;
};

std::string sha256Hex(const std::string& bytes);
std::string sha256HexOfFile(const std::string& path);

}
