#include "Integration/Auth/OAuth.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/OAuth2Client.hpp"

#include <QUuid>

namespace integration {

namespace network = platform::network;

std::shared_ptr<OAuth> OAuth::make(std::shared_ptr<const Configuration> configuration, Clock::Now now, network::BrowserOpener opener)
{
    return std::shared_ptr<OAuth>(new OAuth(std::move(configuration), std::move(now), std::move(opener)));
}

OAuth::OAuth(std::shared_ptr<const Configuration> configuration, Clock::Now now, network::BrowserOpener opener)
    : m_configuration(std::move(configuration))
    , m_now(std::move(now))
    , m_opener(std::move(opener))
    , m_auth(CredentialSignal::pipe())
    , m_refresh(CredentialSignal::pipe())
{
}

OAuth::~OAuth()
{
    if (m_oauth)
        m_oauth->cancel();
    abandonRefresh();
}

void OAuth::abandonRefresh()
{
    std::shared_ptr<network::DataRequest> request;
    {
        std::lock_guard guard(m_refreshMutex);
        request = std::move(m_refreshRequest);
    }
    if (request)
        request->cancel();
}

void OAuth::authorise()
{
    if (m_oauth)
        return;
    const auto& configuration = *m_configuration;
    auto session = network::OAuth2Client::make(configuration.access.key, configuration.access.secret, configuration.url.authorise,
        configuration.url.token, configuration.type.value_or("token"), m_opener);
    // QUuid draws from the system's CSPRNG.
    auto state = configuration.state.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    std::weak_ptr<OAuth> weakSelf = weak_from_this();
    m_oauth = session;
    session->authorize(configuration.url.callback, configuration.scope.value_or(""), state,
        configuration.parameters.value_or(network::JSON::object()), [weakSelf](const network::OAuth2Client::Outcome& outcome) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (outcome.credential)
                self->m_auth.input.send(Credential(*outcome.credential, outcome.parameters));
            else
                self->m_auth.input.sendFailed(Error(Error::Kind::unknown, outcome.error.value_or("The authorisation failed.")));
            self->m_oauth.reset();
        });
}

void OAuth::cancel()
{
    if (m_oauth)
        m_oauth->cancel();
    m_oauth.reset();
}

void OAuth::refresh(const std::string& refreshToken)
{
    const auto& configuration = *m_configuration;
    auto input = m_refresh.input;
    if (configuration.access.key.empty()) {
        platform::foundation::MainQueue::async([input] { input.sendFailed(Error(Error::Kind::request, "The service is not configured.")); });
        return;
    }
    network::JSON form = network::JSON::object();
    form["client_id"] = configuration.access.key;
    form["client_secret"] = configuration.access.secret;
    form["refresh_token"] = refreshToken;
    form["grant_type"] = "refresh_token";
    auto request = network::HttpClient::shared().request(network::Method::post, configuration.url.token, form, network::ParameterEncoding::url);
    {
        std::lock_guard guard(m_refreshMutex);
        m_refreshRequest = request;
    }
    request->response(network::mainQueue(), [input, refreshToken, now = m_now](const network::HttpResponse& response) {
        if (response.error) {
            input.sendFailed(Error(Error::Kind::request, response.error->description()));
            return;
        }
        // A reply without a body would otherwise end the renewal with nothing at all.
        if (!response.body) {
            input.sendFailed(Error(Error::Kind::request, "The token endpoint returned no data."));
            return;
        }
        auto reply = network::json::parse(response.body);
        if (reply.is_null()) {
            input.sendFailed(Error(Error::Kind::request, "The token endpoint's reply is not JSON."));
            return;
        }
        auto token = network::json::stringAt(reply, { "access_token" });
        const auto& expiresIn = network::json::valueAt(reply, { "expires_in" });
        if (!token || !expiresIn.is_number()) {
            input.sendFailed(Error::missingTokenDetails());
            return;
        }
        // A service that rotates refresh tokens sends a new one; keeping the old one
        // would break the account at the next renewal.
        auto renewedRefreshToken = network::json::stringAt(reply, { "refresh_token" }).value_or(refreshToken);
        auto expireDate = network::tokenExpiry(now(), expiresIn.get<double>());
        input.send(Credential(*token, renewedRefreshToken, expireDate, std::nullopt));
        input.sendCompleted();
    });
}

}
