#pragma once

#include "Platform/Network/HttpError.hpp"
#include "Platform/Network/JSON.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::network {

// Where a handler runs: anything that takes a block. `mainQueue()` is the default.
using Queue = std::function<void(std::function<void()>)>;
Queue mainQueue();

using Headers = std::vector<std::pair<std::string, std::string>>;

// The outcome of a request: a reply (any status, with its body when one came), or
// a transport error (then `status` is 0 unless the failure came mid-reply).
struct HttpResponse {
    int status = 0;
    Headers headers;
    std::optional<std::string> body;
    std::optional<HttpError> error;

    static HttpResponse failure(HttpError error)
    {
        HttpResponse response;
        response.error = std::move(error);
        return response;
    }

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// The outcome read as text: the body as UTF-8 text, or the error (a transport
// failure, or `bodyNotText`). A reply without a body reads as the empty text.
struct StringResponse {
    int status = 0;
    std::optional<std::string> text;
    std::optional<HttpError> error;
};

// The outcome read as text and decoded as JSON (`json::parse`): `json` is null for
// an error, a reply that is not text, or a text that is no JSON object or array.
struct JSONResponse : StringResponse {
    JSON json;
};

// A request in flight. A thread-safe handle: handlers may be added and the request
// cancelled from any thread. Each response handler is called exactly once, on its
// queue, also when it is added after the request has ended; progress handlers are
// called on their queues while bytes move.
class DataRequest : public std::enable_shared_from_this<DataRequest> {
public:
    using ProgressHandler = std::function<void(std::int64_t completed, std::int64_t total)>;

    ~DataRequest();
    DataRequest(const DataRequest&) = delete;
    DataRequest& operator=(const DataRequest&) = delete;

    // Ends the request with a `cancelled` error (unless it has ended already) and
    // abandons its transfer; a request not yet started never reaches the network.
    void cancel();
    bool isCancelled() const;
    bool isFinished() const;

    void uploadProgress(Queue queue, ProgressHandler handler);
    void downloadProgress(Queue queue, ProgressHandler handler);
    void response(Queue queue, std::function<void(const HttpResponse&)> handler);
    void response(std::function<void(const HttpResponse&)> handler) { response(mainQueue(), std::move(handler)); }
    void responseString(Queue queue, std::function<void(const StringResponse&)> handler);
    void responseString(std::function<void(const StringResponse&)> handler) { responseString(mainQueue(), std::move(handler)); }
    // The reply is decoded on a worker thread, so a large one never holds up `queue`
    // (the main thread, most often); the handler gets the decoded value on `queue`.
    void responseJSON(Queue queue, std::function<void(const JSONResponse&)> handler);

    // The transfer side (the HTTP client): the hook that aborts the transfer on
    // the network thread, progress reports and the single completion.
    static std::shared_ptr<DataRequest> make();
    // False when the request has already ended (a cancel came first): the hook is
    // not kept, and the caller stops the transfer itself.
    [[nodiscard]] bool setAbort(std::function<void()> abort);
    void reportUploadProgress(std::int64_t completed, std::int64_t total);
    void reportDownloadProgress(std::int64_t completed, std::int64_t total);
    void complete(HttpResponse response);

private:
    DataRequest() = default;

    struct Progress {
        Queue queue;
        std::shared_ptr<ProgressHandler> handler;
    };

    void report(const std::vector<Progress>& handlers, std::int64_t completed, std::int64_t total);

    mutable std::mutex m_mutex;
    bool m_isCancelled = false;
    std::shared_ptr<const HttpResponse> m_response;
    std::vector<std::pair<Queue, std::function<void(const HttpResponse&)>>> m_pending;
    std::vector<Progress> m_uploadProgress;
    std::vector<Progress> m_downloadProgress;
    std::function<void()> m_abort;
};

StringResponse stringResponse(const HttpResponse& response);
JSONResponse jsonResponse(const HttpResponse& response);

}
