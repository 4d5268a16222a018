#include "Platform/Network/HttpClient.hpp"

#include "Platform/Network/MultipartFormData.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::network {

namespace {

// ThreadSanitizer cannot see the hand-over inside Qt's (uninstrumented) event
// queue; the wake-up event's hand-over is published and received explicitly.
void publish([[maybe_unused]] void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#endif
}

void receive([[maybe_unused]] void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#endif
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// A byte range of a file as a random-access device, so the network layer streams
// it in chunks and knows its exact length up front.
class FileRangeDevice final : public QIODevice {
public:
    FileRangeDevice(const QString& path, qint64 offset, qint64 length)
        : m_file(path)
        , m_offset(offset)
        , m_length(length)
    {
    }

    bool openRange()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        qint64 available = m_file.size() - m_offset;
        if (m_offset < 0 || available < 0)
            return false;
        if (m_length < 0 || m_length > available)
            m_length = available;
        if (!m_file.seek(m_offset))
            return false;
        return open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

    bool seek(qint64 position) override
    {
        if (position < 0 || position > m_length || !m_file.seek(m_offset + position))
            return false;
        return QIODevice::seek(position);
    }

    bool atEnd() const override { return pos() >= m_length; }

protected:
    qint64 readData(char* data, qint64 maximum) override
    {
        qint64 left = m_length - (m_file.pos() - m_offset);
        if (left <= 0)
            return 0;
        return m_file.read(data, std::min(left, maximum));
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
};

// Replies whose only fault is their HTTP status: the status is the answer, the
// body is delivered, and nothing is an error.
bool isStatusError(QNetworkReply::NetworkError error)
{
    auto code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError || (code >= 401 && code <= 499);
}

HttpError::Kind kindOf(QNetworkReply::NetworkError error, bool cancelled)
{
    if (cancelled)
        return HttpError::Kind::cancelled;
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Nobody cancelled it: the transfer timer did.
        return HttpError::Kind::timedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpError::Kind::cannotConnect;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownNetworkError:
        return HttpError::Kind::tls;
    default:
        return HttpError::Kind::other;
    }
}

}

std::string_view methodName(Method method)
{
    switch (method) {
    case Method::get: return "GET";
    case Method::head: return "HEAD";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::deleteMethod: return "DELETE";
    }
    return "GET";
}

std::string percentEncoded(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 0xF];
        }
    }
    return result;
}

namespace {

std::string scalarText(const JSON& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return std::string();
    return value.dump();
}

void appendComponents(std::string& out, const std::string& key, const JSON& value)
{
    if (value.is_object()) {
        for (const auto& [name, member] : value.items())
            appendComponents(out, key + "[" + name + "]", member);
    } else if (value.is_array()) {
        for (const auto& member : value)
            appendComponents(out, key + "[]", member);
    } else {
        if (!out.empty())
            out += '&';
        out += percentEncoded(key);
        out += '=';
        out += percentEncoded(scalarText(value));
    }
}

}

std::string formEncoded(const JSON& parameters)
{
    std::string out;
    if (!parameters.is_object())
        return out;
    for (const auto& [key, value] : parameters.items())
        appendComponents(out, key, value);
    return out;
}

struct HttpClient::Body {
    enum class Kind { none, data, file, multipart } kind = Kind::none;
    std::string data;
    std::string contentType;
    std::filesystem::path file;
    std::int64_t offset = 0;
    std::int64_t length = -1;
    std::vector<MultipartFormData::Part> parts;
};

// The network thread: a QThread running an event loop that owns the access
// manager and every reply. Work arrives as jobs through a locked list; a posted
// event only wakes the thread to take them.
//
// Its life is ordered with Qt Core's: the access manager is made (and with it the
// plug-ins it loads) before the constructor returns, and the thread is joined
// before the application is destroyed, or at exit by the owner, whichever comes
// first. An ended machinery touches nothing of Qt but its own destruction.
struct HttpClient::Machinery final : QObject {
    using Job = std::function<void(QNetworkAccessManager&)>;
    enum class State { running, stopping, stopped };

    // Every running machinery, so the application's destruction ends them all while
    // Qt Core is still whole. Never destroyed: clients may end after exit began.
    struct Registry {
        std::mutex mutex;
        std::set<Machinery*> live;
        bool routineAdded = false;
        // The application is gone: no set-up begins until another one exists.
        bool applicationGone = false;
    };

    static Registry& registry()
    {
        static auto* made = new Registry();
        return *made;
    }

    static void endAll()
    {
        auto& known = registry();
        std::lock_guard listed(known.mutex);
        known.routineAdded = false;
        known.applicationGone = true;
        for (auto* machinery : known.live)
            machinery->stop();
    }

    explicit Machinery(Options options)
        : options(options)
    {
        thread.setObjectName(QStringLiteral("Tavro network"));
        auto& known = registry();
        std::lock_guard listed(known.mutex);
        if (QCoreApplication::instance())
            known.applicationGone = false;
        if (known.applicationGone) {
            state = State::stopped;
            return;
        }
        if (!known.routineAdded) {
            // Called first thing in the application's destructor.
            qAddPostRoutine(endAll);
            known.routineAdded = true;
        }
        known.live.insert(this);
        moveToThread(&thread);
        thread.start();
        std::unique_lock guard(mutex);
        wake(guard);
        ready.wait(guard, [this] { return setUp; });
    }

    ~Machinery() override
    {
        auto& known = registry();
        std::lock_guard listed(known.mutex);
        known.live.erase(this);
        stop();
    }

    // Refused (false) once the client ends: the job will never run.
    bool post(Job job)
    {
        std::unique_lock guard(mutex);
        if (state != State::running)
            return false;
        jobs.push_back(std::move(job));
        wake(guard);
        return true;
    }

    // Ends every request still running (as cancelled) and joins the thread. Only
    // the first call does anything; later ones touch no Qt at all.
    void stop()
    {
        std::lock_guard once(stopMutex);
        {
            std::unique_lock guard(mutex);
            if (state != State::running)
                return;
            state = State::stopping;
            wake(guard);
        }
        thread.wait();
        // ThreadSanitizer cannot see through QThread::wait: the lock orders this
        // side after everything the network thread did.
        std::lock_guard guard(mutex);
        state = State::stopped;
    }

    bool event(QEvent* event) override
    {
        receive(this);
        if (event->type() != QEvent::User)
            return QObject::event(event);
        std::deque<Job> taken;
        bool ending;
        {
            std::lock_guard guard(mutex);
            taken.swap(jobs);
            wakePending = false;
            ending = state == State::stopping;
        }
        if (!manager) {
            manager = new QNetworkAccessManager();
            manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
            {
                std::lock_guard guard(mutex);
                setUp = true;
            }
            ready.notify_all();
        }
        for (auto& job : taken)
            job(*manager);
        if (ending) {
            // Aborting the replies ends every request still running.
            closing = true;
            for (auto* reply : manager->findChildren<QNetworkReply*>())
                reply->abort();
            delete manager;
            manager = nullptr;
            std::lock_guard guard(mutex);
            thread.quit();
        }
        return true;
    }

    Options options;
    QThread thread;
    QNetworkAccessManager* manager = nullptr; // network thread only
    std::mutex stopMutex;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;          // guarded by `mutex`
    bool wakePending = false;      // guarded by `mutex`
    bool setUp = false;            // guarded by `mutex`
    State state = State::running;  // guarded by `mutex`
    bool closing = false;          // network thread only

private:
    // Posts the wake-up event unless one is pending. Called with `mutex` held.
    void wake(std::unique_lock<std::mutex>&)
    {
        if (wakePending)
            return;
        wakePending = true;
        // Made before the release, so the event's memory is published with the jobs.
        auto* event = new QEvent(QEvent::User);
        publish(this);
        QCoreApplication::postEvent(this, event);
    }
};

namespace {

// What the network thread knows of one reply while it runs.
struct ReplyState {
    std::string body;
    std::int64_t limit = 0;
    std::chrono::milliseconds deadline {};
    bool tooLarge = false;
    bool overDeadline = false;
};

// Moves what the reply has buffered into the body, unless that would pass the
// limit: then nothing more is read and the reply is marked too large.
void readAvailable(QNetworkReply* reply, ReplyState& state)
{
    if (state.tooLarge)
        return;
    for (auto available = reply->bytesAvailable(); available > 0; available = reply->bytesAvailable()) {
        auto room = state.limit - static_cast<std::int64_t>(state.body.size());
        if (available > room) {
            state.tooLarge = true;
            return;
        }
        auto start = state.body.size();
        state.body.resize(start + static_cast<std::size_t>(available));
        auto got = reply->read(state.body.data() + start, available);
        state.body.resize(start + static_cast<std::size_t>(std::max<qint64>(got, 0)));
        if (got <= 0)
            return;
    }
}

std::string megabytes(std::int64_t bytes)
{
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

void finishReply(QNetworkReply* reply, const std::shared_ptr<DataRequest>& request, const std::shared_ptr<ReplyState>& state, bool closing)
{
    readAvailable(reply, *state);
    auto error = reply->error();
    auto statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    HttpResponse response;
    response.status = status;
    bool cancelled = closing || request->isCancelled();
    if (state->tooLarge && !cancelled) {
        response.error = HttpError(HttpError::Kind::replyTooLarge, "reply too large (more than " + megabytes(state->limit) + ")");
    } else if (state->overDeadline && !cancelled) {
        response.error = HttpError(HttpError::Kind::timedOut,
            "The request did not finish within " + std::to_string(state->deadline.count() / 1000) + " seconds.");
    } else if (error != QNetworkReply::NoError && !(status > 0 && isStatusError(error))) {
        response.error = HttpError(kindOf(error, cancelled), reply->errorString().toStdString());
    } else {
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headers.emplace_back(name.toStdString(), value.toStdString());
        if (!state->body.empty())
            response.body = std::move(state->body);
    }
    state->body = std::string();
    reply->deleteLater();
    request->complete(std::move(response));
}

// The bytes a body sends, as far as they are known before sending.
std::int64_t sizeOf(const std::filesystem::path& file, std::int64_t offset, std::int64_t length)
{
    std::error_code error;
    auto size = static_cast<std::int64_t>(std::filesystem::file_size(file, error));
    if (error)
        return 0;
    auto available = std::max<std::int64_t>(size - offset, 0);
    return length < 0 ? available : std::min(length, available);
}

}

std::chrono::milliseconds HttpClient::deadline(const Options& options, std::int64_t bodySize)
{
    if (options.minimumUploadRate <= 0 || bodySize <= 0)
        return options.requestDeadline;
    auto proportional = std::chrono::milliseconds(bodySize / options.minimumUploadRate * 1000
        + bodySize % options.minimumUploadRate * 1000 / options.minimumUploadRate);
    return std::max(options.requestDeadline, proportional);
}

HttpClient& HttpClient::shared()
{
    // The client's set-up is over when it is made, so the static below, registered
    // after it, runs at exit before the Qt statics that the set-up made are torn
    // down. It only ends the client: deleting it after the application is gone
    // would run Qt destructors then. The pointer stays reachable to the end.
    static HttpClient* const client = new HttpClient(Options {});
    static const struct Ending {
        ~Ending() { client->m_machinery->stop(); }
    } ending;
    return *client;
}

std::unique_ptr<HttpClient> HttpClient::make(Options options)
{
    return std::unique_ptr<HttpClient>(new HttpClient(options));
}

HttpClient::HttpClient(Options options)
    : m_options(options)
    , m_machinery(std::make_unique<Machinery>(options))
{
}

HttpClient::~HttpClient() = default;

std::shared_ptr<DataRequest> HttpClient::request(Method method, const std::string& url, const JSON& parameters, ParameterEncoding encoding, const Headers& headers)
{
    auto body = std::make_shared<Body>();
    std::string target = url;
    bool hasParameters = parameters.is_object() && !parameters.empty();
    bool inQuery = encoding == ParameterEncoding::queryString
        || (encoding == ParameterEncoding::url && (method == Method::get || method == Method::head || method == Method::deleteMethod));
    if (encoding == ParameterEncoding::json) {
        if (!parameters.is_null()) {
            body->kind = Body::Kind::data;
            body->data = json::compact(parameters);
            body->contentType = "application/json";
        }
    } else if (hasParameters && inQuery) {
        target += (target.find('?') == std::string::npos ? "?" : "&") + formEncoded(parameters);
    } else if (hasParameters) {
        body->kind = Body::Kind::data;
        body->data = formEncoded(parameters);
        body->contentType = "application/x-www-form-urlencoded; charset=utf-8";
    }
    return send(method, std::move(target), headers, std::move(body));
}

std::shared_ptr<DataRequest> HttpClient::upload(const std::filesystem::path& file, const std::string& url, Method method, const Headers& headers)
{
    return upload(file, 0, -1, url, method, headers);
}

std::shared_ptr<DataRequest> HttpClient::upload(const std::filesystem::path& file, std::int64_t offset, std::int64_t length,
    const std::string& url, Method method, const Headers& headers)
{
    auto body = std::make_shared<Body>();
    body->kind = Body::Kind::file;
    body->file = file;
    body->offset = offset;
    body->length = length;
    return send(method, url, headers, std::move(body));
}

std::shared_ptr<DataRequest> HttpClient::upload(const MultipartFormData& form, const std::string& url, const Headers& headers)
{
    auto body = std::make_shared<Body>();
    body->kind = Body::Kind::multipart;
    body->parts = form.parts();
    return send(Method::post, url, headers, std::move(body));
}

std::shared_ptr<DataRequest> HttpClient::send(Method method, std::string url, Headers headers, std::shared_ptr<Body> body)
{
    auto request = DataRequest::make();
    QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    bool secure = qurl.isValid() && !qurl.host().isEmpty()
        && (qurl.scheme() == QLatin1String("https") || (qurl.scheme() == QLatin1String("http") && isLoopbackHost(qurl.host())));
    if (!secure) {
        request->complete(HttpResponse::failure(HttpError(HttpError::Kind::insecureURL,
                                             "Only https addresses (or http on this machine) are allowed.")));
        return request;
    }
    auto timeout = m_options.transferTimeout;
    std::int64_t bodySize = 0;
    switch (body->kind) {
    case Body::Kind::none:
        break;
    case Body::Kind::data:
        bodySize = static_cast<std::int64_t>(body->data.size());
        break;
    case Body::Kind::file:
        bodySize = sizeOf(body->file, body->offset, body->length);
        break;
    case Body::Kind::multipart:
        for (const auto& part : body->parts) {
            if (const auto* data = std::get_if<std::string>(&part.content))
                bodySize += static_cast<std::int64_t>(data->size());
            else
                bodySize += sizeOf(std::get<std::filesystem::path>(part.content), 0, -1);
        }
        break;
    }
    auto state = std::make_shared<ReplyState>();
    state->limit = m_options.maximumReplySize;
    state->deadline = deadline(m_options, bodySize);
    auto verb = QByteArray(methodName(method).data(), static_cast<qsizetype>(methodName(method).size()));
    auto* machinery = m_machinery.get();
    bool posted = m_machinery->post([request, qurl, verb, headers = std::move(headers), body, timeout, machinery, state](QNetworkAccessManager& manager) {
        if (request->isFinished() || request->isCancelled())
            return;
        QNetworkRequest qrequest(qurl);
        qrequest.setTransferTimeout(static_cast<int>(timeout.count()));
        // Bodies from files are streamed as they are sent, never copied into memory first.
        qrequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        for (const auto& [name, value] : headers)
            qrequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        auto fail = [&](const QString& text) {
            request->complete(HttpResponse::failure(HttpError(HttpError::Kind::fileUnreadable, text.toStdString())));
        };
        QNetworkReply* reply = nullptr;
        switch (body->kind) {
        case Body::Kind::none:
            // A POST without a body still says so (Content-Length: 0), or a server
            // may wait for one.
            if (verb == "GET" || verb == "HEAD" || verb == "DELETE")
                reply = manager.sendCustomRequest(qrequest, verb);
            else
                reply = manager.sendCustomRequest(qrequest, verb, QByteArray());
            break;
        case Body::Kind::data:
            if (!qrequest.hasRawHeader("Content-Type"))
                qrequest.setRawHeader("Content-Type", QByteArray::fromStdString(body->contentType));
            reply = manager.sendCustomRequest(qrequest, verb, QByteArray::fromStdString(body->data));
            break;
        case Body::Kind::file: {
            auto path = QString::fromStdString(body->file.string());
            auto* device = new FileRangeDevice(path, body->offset, body->length);
            if (!device->openRange()) {
                delete device;
                return fail(QStringLiteral("Cannot read the file to upload."));
            }
            qrequest.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
            reply = manager.sendCustomRequest(qrequest, verb, device);
            device->setParent(reply);
            break;
        }
        case Body::Kind::multipart: {
            auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            for (const auto& part : body->parts) {
                QHttpPart httpPart;
                httpPart.setRawHeader("Content-Disposition", QByteArray::fromStdString(MultipartFormData::contentDisposition(part)));
                if (part.mimeType)
                    httpPart.setRawHeader("Content-Type", QByteArray::fromStdString(*part.mimeType));
                if (const auto* data = std::get_if<std::string>(&part.content)) {
                    httpPart.setBody(QByteArray::fromStdString(*data));
                } else {
                    auto* file = new QFile(QString::fromStdString(std::get<std::filesystem::path>(part.content).string()), multipart);
                    if (!file->open(QIODevice::ReadOnly)) {
                        delete multipart;
                        return fail(QStringLiteral("Cannot read the file to upload."));
                    }
                    httpPart.setBodyDevice(file);
                }
                multipart->append(httpPart);
            }
            reply = manager.sendCustomRequest(qrequest, verb, multipart);
            multipart->setParent(reply);
            break;
        }
        }
        QPointer<QNetworkReply> guarded(reply);
        // Qt would otherwise buffer a reply of any length before we see it.
        reply->setReadBufferSize(std::min<qint64>(state->limit + 1, 1 << 20));
        auto stopIfTooLarge = [reply, state] {
            if (state->tooLarge && reply->isRunning())
                reply->abort();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, stopIfTooLarge] {
            bool known = false;
            auto announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > state->limit) {
                state->tooLarge = true;
                stopIfTooLarge();
            }
        });
        QTimer::singleShot(state->deadline, reply, [reply, state] {
            if (!reply->isRunning())
                return;
            state->overDeadline = true;
            reply->abort();
        });
        std::weak_ptr<DataRequest> weak = request;
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [weak](qint64 sent, qint64 total) {
            // The network layer reports (0, 0) once the upload is over; it is no progress.
            if (sent == 0 && total == 0)
                return;
            if (auto live = weak.lock())
                live->reportUploadProgress(sent, total);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [weak](qint64 got, qint64 total) {
            if (auto live = weak.lock())
                live->reportDownloadProgress(got, total);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, stopIfTooLarge] {
            readAvailable(reply, *state);
            stopIfTooLarge();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, request, state, machinery] { finishReply(reply, request, state, machinery->closing); });
        bool abortable = request->setAbort([machinery, guarded] {
            machinery->post([guarded](QNetworkAccessManager&) {
                if (guarded)
                    guarded->abort();
            });
        });
        // Cancelled while the reply was being set up: nothing has left yet, since the
        // connection only opens once this block returns to the event loop.
        if (!abortable)
            reply->abort();
    });
    if (!posted)
        request->complete(HttpResponse::failure(HttpError(HttpError::Kind::cancelled, "The application is quitting.")));
    return request;
}

}
