#include "Platform/Network/OAuth2Client.hpp"

#include "Platform/Network/HttpClient.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace platform::network {

namespace {

std::mutex registryMutex;
std::map<std::string, std::weak_ptr<OAuth2Client>>& registry()
{
    static std::map<std::string, std::weak_ptr<OAuth2Client>> sessions;
    return sessions;
}

// How long a session waits for the redirect.
constexpr std::chrono::minutes redirectTimeout(10);

std::string base64URL(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Parameters of a query or a fragment, decoded.
JSON parametersOf(const QString& encoded)
{
    JSON parameters = JSON::object();
    QUrlQuery query(encoded);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        parameters[key.toStdString()] = value.toStdString();
    return parameters;
}

// Fixed pages: nothing of the request is ever echoed.
const char* const donePage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavro 2</title></head>"
                             "<body><p>You can close this window and return to Tavro 2.</p></body></html>";
const char* const relayPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavro 2</title></head><body>"
                              "<script>if (location.hash.length > 1) location.replace(location.pathname + '?' + location.hash.substring(1));</script>"
                              "<p>Returning to Tavro 2…</p></body></html>";

QByteArray page(int status, const char* reason, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

std::optional<double> numberIn(const JSON& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        double number = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

std::string errorText(const JSON& parameters)
{
    auto error = json::stringAt(parameters, { "error" }).value_or("");
    if (auto description = json::stringAt(parameters, { "error_description" }); description && !description->empty())
        return error.empty() ? *description : error + ": " + *description;
    return error;
}

}

BrowserOpener systemBrowserOpener()
{
    return [](const std::string& url) { return QProcess::startDetached(QStringLiteral("xdg-open"), { QString::fromStdString(url) }); };
}

struct OAuth2Client::Machinery {
    std::string clientID;
    std::string clientSecret;
    std::string authorizeURL;
    std::string tokenURL;
    std::string responseType;

    BrowserOpener opener;
    Completion completion;
    std::string state;
    std::string redirectURI;
    std::string callbackPath;
    std::string verifier;
    std::unique_ptr<QTcpServer> listener;
    std::unique_ptr<QTimer> timer;
    std::shared_ptr<DataRequest> exchange;
    bool isDone = false;
};

std::shared_ptr<OAuth2Client> OAuth2Client::make(std::string clientID, std::string clientSecret, std::string authorizeURL, std::string tokenURL,
    std::string responseType, BrowserOpener opener)
{
    return std::shared_ptr<OAuth2Client>(new OAuth2Client(std::move(clientID), std::move(clientSecret), std::move(authorizeURL), std::move(tokenURL),
        std::move(responseType), std::move(opener)));
}

OAuth2Client::OAuth2Client(std::string clientID, std::string clientSecret, std::string authorizeURL, std::string tokenURL, std::string responseType,
    BrowserOpener opener)
    : m_machinery(std::make_unique<Machinery>())
{
    m_machinery->clientID = std::move(clientID);
    m_machinery->clientSecret = std::move(clientSecret);
    m_machinery->authorizeURL = std::move(authorizeURL);
    m_machinery->tokenURL = std::move(tokenURL);
    m_machinery->responseType = std::move(responseType);
    m_machinery->opener = opener ? std::move(opener) : systemBrowserOpener();
}

OAuth2Client::~OAuth2Client()
{
    close();
}

std::uint16_t OAuth2Client::port() const
{
    return m_machinery->listener && m_machinery->listener->isListening() ? m_machinery->listener->serverPort() : 0;
}

void OAuth2Client::authorize(const std::string& callbackURL, const std::string& scope, const std::string& state, const JSON& extraParameters,
    Completion completion)
{
    auto& machinery = *m_machinery;
    machinery.completion = std::move(completion);
    machinery.state = state;
    std::weak_ptr<OAuth2Client> weakSelf = weak_from_this();
    auto failSoon = [weakSelf](std::string text) {
        foundation::MainQueue::async([weakSelf, text] {
            if (auto self = weakSelf.lock())
                self->complete(Outcome { .credential = std::nullopt, .parameters = JSON::object(), .error = text });
        });
    };

    QUrl callback(QString::fromStdString(callbackURL), QUrl::StrictMode);
    QHostAddress host;
    if (!callback.isValid() || callback.scheme() != QLatin1String("http") || !host.setAddress(callback.host()) || !host.isLoopback())
        return failSoon("The redirect address must be an http address on 127.0.0.1.");
    if (machinery.clientID.empty())
        return failSoon("The service is not configured.");

    machinery.listener = std::make_unique<QTcpServer>();
    if (!machinery.listener->listen(host, static_cast<quint16>(callback.port(0))))
        return failSoon("Cannot listen for the redirect: " + machinery.listener->errorString().toStdString());
    callback.setPort(machinery.listener->serverPort());
    machinery.callbackPath = callback.path().isEmpty() ? "/" : callback.path().toStdString();
    machinery.redirectURI = callback.toString(QUrl::FullyEncoded).toStdString();

    // The query, assembled once: base parameters, then the extras (an extra of the
    // same name replaces a base parameter in place).
    std::vector<std::pair<std::string, std::string>> query {
        { "client_id", machinery.clientID },
        { "redirect_uri", machinery.redirectURI },
        { "response_type", machinery.responseType },
        { "scope", scope },
        { "state", state },
    };
    if (extraParameters.is_object()) {
        for (const auto& [key, value] : extraParameters.items()) {
            std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            auto found = std::find_if(query.begin(), query.end(), [&](const auto& pair) { return pair.first == key; });
            if (found != query.end())
                found->second = text;
            else
                query.emplace_back(key, text);
        }
    }
    auto effectiveType = std::find_if(query.begin(), query.end(), [](const auto& pair) { return pair.first == "response_type"; })->second;
    machinery.responseType = effectiveType;
    if (effectiveType == "code") {
        QByteArray random(32, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 8);
        machinery.verifier = base64URL(random);
        auto challenge = base64URL(QCryptographicHash::hash(QByteArray::fromStdString(machinery.verifier), QCryptographicHash::Sha256));
        query.emplace_back("code_challenge", challenge);
        query.emplace_back("code_challenge_method", "S256");
    }
    std::string url = machinery.authorizeURL + (machinery.authorizeURL.find('?') == std::string::npos ? "?" : "&");
    for (std::size_t index = 0; index < query.size(); ++index) {
        if (index > 0)
            url += '&';
        url += percentEncoded(query[index].first) + "=" + percentEncoded(query[index].second);
    }

    {
        std::lock_guard guard(registryMutex);
        registry()[state] = weakSelf;
    }

    QObject::connect(machinery.listener.get(), &QTcpServer::newConnection, machinery.listener.get(), [weakSelf, listener = machinery.listener.get()] {
        while (auto* socket = listener->nextPendingConnection()) {
            // Independent of the listener, which may close while the answer is still going out.
            socket->setParent(nullptr);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [weakSelf, socket, buffer] {
                buffer->append(socket->readAll());
                auto end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    if (buffer->size() > 16 * 1024)
                        socket->abort();
                    return;
                }
                auto line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                auto self = weakSelf.lock();
                QByteArray answer;
                if (!self || line.size() != 3 || line[0] != "GET") {
                    answer = page(405, "Method Not Allowed", "");
                } else {
                    QUrl target(QString::fromLatin1(line[1]));
                    if (target.path().toStdString() != self->m_machinery->callbackPath) {
                        answer = page(404, "Not Found", "");
                    } else if (!target.hasQuery()) {
                        // A token in the fragment never reaches a server: the page sends it back as a query.
                        answer = page(200, "OK", relayPage);
                    } else {
                        auto full = "http://127.0.0.1" + line[1].toStdString();
                        answer = handleIncomingURL(full) ? page(200, "OK", donePage) : page(400, "Bad Request", "");
                    }
                }
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });

    machinery.timer = std::make_unique<QTimer>();
    machinery.timer->setSingleShot(true);
    QObject::connect(machinery.timer.get(), &QTimer::timeout, machinery.timer.get(), [weakSelf] {
        if (auto self = weakSelf.lock())
            self->complete(Outcome { .credential = std::nullopt, .parameters = JSON::object(), .error = "Timed out waiting for the authorisation." });
    });
    machinery.timer->start(redirectTimeout);

    if (!machinery.opener(url))
        failSoon("Cannot open the web browser.");
}

bool OAuth2Client::handleIncomingURL(const std::string& url)
{
    QUrl parsed(QString::fromStdString(url));
    JSON parameters = parametersOf(parsed.query(QUrl::FullyEncoded));
    if (parsed.hasFragment()) {
        auto fragment = parametersOf(parsed.fragment(QUrl::FullyEncoded));
        for (const auto& [key, value] : fragment.items())
            parameters[key] = value;
    }
    auto state = json::stringAt(parameters, { "state" });
    if (!state)
        return false;
    std::shared_ptr<OAuth2Client> session;
    {
        std::lock_guard guard(registryMutex);
        auto found = registry().find(*state);
        if (found == registry().end())
            return false;
        session = found->second.lock();
    }
    return session && session->handleRedirect(parameters);
}

std::chrono::system_clock::time_point tokenExpiry(std::chrono::system_clock::time_point now, double expiresIn)
{
    constexpr double tenYears = 10.0 * 365.25 * 24 * 60 * 60;
    double seconds = std::isnan(expiresIn) ? 0.0 : std::clamp(expiresIn, 0.0, tenYears);
    return now + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

bool OAuth2Client::handleRedirect(const JSON& parameters)
{
    auto& machinery = *m_machinery;
    if (machinery.isDone || machinery.exchange || json::stringAt(parameters, { "state" }) != machinery.state)
        return false;
    if (parameters.contains("error")) {
        complete(Outcome { .credential = std::nullopt, .parameters = parameters, .error = errorText(parameters) });
        return true;
    }
    if (auto code = json::stringAt(parameters, { "code" }); code && machinery.responseType == "code") {
        exchange(*code);
        return true;
    }
    if (auto token = json::stringAt(parameters, { "access_token" })) {
        Credential credential { *token, json::stringAt(parameters, { "refresh_token" }).value_or(""), std::nullopt };
        if (auto seconds = numberIn(json::valueAt(parameters, { "expires_in" })))
            credential.expireDate = tokenExpiry(std::chrono::system_clock::now(), *seconds);
        complete(Outcome { .credential = credential, .parameters = parameters, .error = std::nullopt });
        return true;
    }
    complete(Outcome { .credential = std::nullopt, .parameters = parameters, .error = "The redirect carried neither a code nor a token." });
    return true;
}

void OAuth2Client::exchange(const std::string& code)
{
    auto& machinery = *m_machinery;
    JSON form = JSON::object();
    form["client_id"] = machinery.clientID;
    if (!machinery.clientSecret.empty())
        form["client_secret"] = machinery.clientSecret;
    form["code"] = code;
    form["grant_type"] = "authorization_code";
    form["redirect_uri"] = machinery.redirectURI;
    form["code_verifier"] = machinery.verifier;
    machinery.exchange = HttpClient::shared().request(Method::post, machinery.tokenURL, form, ParameterEncoding::url);
    std::weak_ptr<OAuth2Client> weakSelf = weak_from_this();
    machinery.exchange->responseJSON(mainQueue(), [weakSelf](const JSONResponse& response) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (response.error) {
            if (response.error->kind() != HttpError::Kind::cancelled)
                self->complete(Outcome { .credential = std::nullopt, .parameters = JSON::object(), .error = response.error->description() });
            return;
        }
        const auto& reply = response.json;
        auto token = json::stringAt(reply, { "access_token" });
        if (!token) {
            auto text = errorText(reply);
            self->complete(Outcome { .credential = std::nullopt, .parameters = reply.is_object() ? reply : JSON::object(),
                .error = text.empty() ? "The token endpoint returned no access token." : text });
            return;
        }
        Credential credential { *token, json::stringAt(reply, { "refresh_token" }).value_or(""), std::nullopt };
        if (auto seconds = numberIn(json::valueAt(reply, { "expires_in" })))
            credential.expireDate = tokenExpiry(std::chrono::system_clock::now(), *seconds);
        self->complete(Outcome { .credential = credential, .parameters = reply, .error = std::nullopt });
    });
}

void OAuth2Client::complete(Outcome outcome)
{
    auto& machinery = *m_machinery;
    if (machinery.isDone)
        return;
    machinery.isDone = true;
    auto completion = std::move(machinery.completion);
    close();
    if (completion)
        completion(outcome);
}

void OAuth2Client::cancel()
{
    m_machinery->isDone = true;
    m_machinery->completion = nullptr;
    close();
}

void OAuth2Client::close()
{
    auto& machinery = *m_machinery;
    if (!machinery.state.empty()) {
        std::lock_guard guard(registryMutex);
        auto found = registry().find(machinery.state);
        if (found != registry().end() && (found->second.expired() || found->second.lock().get() == this))
            registry().erase(found);
    }
    if (machinery.exchange) {
        machinery.exchange->cancel();
        machinery.exchange.reset();
    }
    if (machinery.timer) {
        machinery.timer->stop();
        machinery.timer.release()->deleteLater();
    }
    if (machinery.listener) {
        machinery.listener->close();
        machinery.listener.release()->deleteLater();
    }
}

}
