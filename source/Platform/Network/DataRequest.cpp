#include "Platform/Network/DataRequest.hpp"

#include "Platform/Foundation/GlobalQueue.hpp"
#include "Platform/Foundation/MainQueue.hpp"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace platform::network {

Queue mainQueue()
{
    return [](std::function<void()> block) { foundation::MainQueue::async(std::move(block)); };
}

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               }))
            return value;
    }
    return std::nullopt;
}

StringResponse stringResponse(const HttpResponse& response)
{
    StringResponse result;
    result.status = response.status;
    if (response.error) {
        result.error = response.error;
        return result;
    }
    if (!response.body) {
        result.text = std::string();
        return result;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(QByteArrayView(response.body->data(), static_cast<qsizetype>(response.body->size())));
    if (decoder.hasError()) {
        result.error = HttpError(HttpError::Kind::bodyNotText, "The reply's body is not UTF-8 text.");
        return result;
    }
    result.text = *response.body;
    return result;
}

JSONResponse jsonResponse(const HttpResponse& response)
{
    JSONResponse result;
    static_cast<StringResponse&>(result) = stringResponse(response);
    if (!result.error)
        result.json = json::parse(result.text);
    return result;
}

std::shared_ptr<DataRequest> DataRequest::make()
{
    return std::shared_ptr<DataRequest>(new DataRequest());
}

DataRequest::~DataRequest() = default;

void DataRequest::cancel()
{
    std::function<void()> abort;
    {
        std::lock_guard guard(m_mutex);
        if (m_response)
            return;
        m_isCancelled = true;
        abort = std::move(m_abort);
    }
    complete(HttpResponse::failure(HttpError(HttpError::Kind::cancelled, "The request was cancelled.")));
    if (abort)
        abort();
}

bool DataRequest::isCancelled() const
{
    std::lock_guard guard(m_mutex);
    return m_isCancelled;
}

bool DataRequest::isFinished() const
{
    std::lock_guard guard(m_mutex);
    return m_response != nullptr;
}

bool DataRequest::setAbort(std::function<void()> abort)
{
    std::lock_guard guard(m_mutex);
    if (m_response)
        return false;
    m_abort = std::move(abort);
    return true;
}

void DataRequest::uploadProgress(Queue queue, ProgressHandler handler)
{
    std::lock_guard guard(m_mutex);
    m_uploadProgress.push_back({ std::move(queue), std::make_shared<ProgressHandler>(std::move(handler)) });
}

void DataRequest::downloadProgress(Queue queue, ProgressHandler handler)
{
    std::lock_guard guard(m_mutex);
    m_downloadProgress.push_back({ std::move(queue), std::make_shared<ProgressHandler>(std::move(handler)) });
}

void DataRequest::report(const std::vector<Progress>& handlers, std::int64_t completed, std::int64_t total)
{
    for (const auto& progress : handlers)
        progress.queue([handler = progress.handler, completed, total] { (*handler)(completed, total); });
}

void DataRequest::reportUploadProgress(std::int64_t completed, std::int64_t total)
{
    std::vector<Progress> handlers;
    {
        std::lock_guard guard(m_mutex);
        if (m_response)
            return;
        handlers = m_uploadProgress;
    }
    report(handlers, completed, total);
}

void DataRequest::reportDownloadProgress(std::int64_t completed, std::int64_t total)
{
    std::vector<Progress> handlers;
    {
        std::lock_guard guard(m_mutex);
        if (m_response)
            return;
        handlers = m_downloadProgress;
    }
    report(handlers, completed, total);
}

void DataRequest::response(Queue queue, std::function<void(const HttpResponse&)> handler)
{
    std::shared_ptr<const HttpResponse> response;
    {
        std::lock_guard guard(m_mutex);
        if (!m_response) {
            m_pending.emplace_back(std::move(queue), std::move(handler));
            return;
        }
        response = m_response;
    }
    queue([response, handler = std::move(handler)] { handler(*response); });
}

void DataRequest::responseString(Queue queue, std::function<void(const StringResponse&)> handler)
{
    response(std::move(queue), [handler = std::move(handler)](const HttpResponse& response) { handler(stringResponse(response)); });
}

void DataRequest::responseJSON(Queue queue, std::function<void(const JSONResponse&)> handler)
{
    // Parsing a reply of several megabytes takes tens of milliseconds.
    auto decoding = [](std::function<void()> block) { foundation::globalQueue(foundation::QualityOfService::userInitiated)->async(std::move(block)); };
    response(decoding, [queue = std::move(queue), handler = std::move(handler)](const HttpResponse& response) {
        auto decoded = std::make_shared<const JSONResponse>(jsonResponse(response));
        queue([decoded, handler] { handler(*decoded); });
    });
}

void DataRequest::complete(HttpResponse response)
{
    std::vector<std::pair<Queue, std::function<void(const HttpResponse&)>>> pending;
    std::shared_ptr<const HttpResponse> shared;
    {
        std::lock_guard guard(m_mutex);
        if (m_response)
            return;
        m_response = std::make_shared<const HttpResponse>(std::move(response));
        shared = m_response;
        pending.swap(m_pending);
        m_abort = nullptr;
        m_uploadProgress.clear();
        m_downloadProgress.clear();
    }
    for (auto& [queue, handler] : pending)
        queue([shared, handler = std::move(handler)] { handler(*shared); });
}

}
