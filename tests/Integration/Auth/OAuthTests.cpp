#include "Integration/Auth/OAuth.hpp"

#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/OAuth2Client.hpp"

#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace integration;
using namespace std::chrono_literals;
namespace network = platform::network;

struct Outcome {
    std::vector<Credential> values;
    std::optional<OAuth::Error> failure;
    bool completed = false;
    bool ended() const { return completed || failure; }
};

void record(const OAuth::CredentialSignal& signal, Outcome& outcome)
{
    signal.observe(platform::reactive::Handlers<Credential, OAuth::Error> {
        .value = [&](const Credential& credential) { outcome.values.push_back(credential); },
        .failed = [&](const OAuth::Error& error) { outcome.failure = error; },
        .completed = [&] { outcome.completed = true; },
    });
}

std::string queryValue(const std::string& url, const std::string& name)
{
    return QUrlQuery(QUrl(QString::fromStdString(url))).queryItemValue(QString::fromStdString(name), QUrl::FullyDecoded).toStdString();
}

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

class OAuthTest : public support::EventLoopTest {
protected:
    // An authorisation whose browser is the test's: each address it opens is recorded.
    std::shared_ptr<OAuth> make(std::shared_ptr<const OAuth::Configuration> configuration)
    {
        return OAuth::make(std::move(configuration), Clock::now, [this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }

    std::shared_ptr<const OAuth::Configuration> configuration(std::optional<std::string> type, std::optional<network::JSON> parameters,
        std::string clientID = "client")
    {
        return std::make_shared<OAuth::Configuration>(Access { clientID, "secret" },
            OAuth::URL { server.baseURL() + "/oauth2/authorize", server.baseURL() + "/oauth2/token",
                "http://127.0.0.1:0/integration/oauth/dropbox", server.baseURL() + "/detail" },
            type, std::nullopt, std::nullopt, parameters);
    }

    // Plays the browser: a GET of `url`, returning (status, body).
    std::pair<int, std::string> browse(const std::string& url)
    {
        std::optional<network::HttpResponse> result;
        network::HttpClient::shared().request(network::Method::get, url)->response([&](const network::HttpResponse& response) { result = response; });
        EXPECT_TRUE(support::pumpUntil([&] { return result.has_value(); }, 60s));
        if (!result || result->error)
            return { 0, "" };
        return { result->status, result->body.value_or("") };
    }

    // The callback address as sent, with a query of its own.
    std::string redirect(const std::string& authorizeURL, const std::string& query)
    {
        return queryValue(authorizeURL, "redirect_uri") + "?" + query;
    }

    support::FakeHTTPServer server;
    std::vector<std::string> opened;
};

TEST_F(OAuthTest, CodeFlowExchangesTheCodeWithPKCE)
{
    server.route("POST", "/oauth2/token", support::reply(200, R"({"access_token":"at","token_type":"bearer","expires_in":14400,"uid":"7"})"));
    auto oauth = make(configuration(std::nullopt, network::JSON { { "response_type", "code" }, { "token_access_type", "offline" } }));
    Outcome outcome;
    record(oauth->authorised(), outcome);
    oauth->authorise();
    ASSERT_EQ(opened.size(), 1u);
    const auto url = opened[0];
    EXPECT_EQ(countOf(url, "response_type="), 1);
    EXPECT_EQ(queryValue(url, "response_type"), "code");
    EXPECT_EQ(queryValue(url, "token_access_type"), "offline");
    EXPECT_NE(url.find("&scope=&"), std::string::npos);
    std::smatch port;
    ASSERT_TRUE(std::regex_search(url, port, std::regex("redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A([0-9]+)%2Fintegration%2Foauth%2Fdropbox&")));
    EXPECT_NE(port[1], "0");
    auto state = queryValue(url, "state");
    EXPECT_TRUE(std::regex_match(state, std::regex("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))) << state;
    auto challenge = queryValue(url, "code_challenge");
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");

    // A stray request with another state is refused and changes nothing.
    EXPECT_EQ(browse(redirect(url, "code=evil&state=X")).first, 400);
    EXPECT_EQ(browse(redirect(url, "code=evil")).first, 400);
    // The expiry counts from the token's reply: between these two readings.
    auto const beforeRedirect = std::chrono::system_clock::now();
    auto [status, page] = browse(redirect(url, "code=the-code&state=" + state));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(page.find("the-code"), std::string::npos);
    ASSERT_TRUE(support::pumpUntil([&] { return outcome.values.size() == 1; }, 60s));
    auto const afterOutcome = std::chrono::system_clock::now();

    auto token = server.requests().at(0);
    EXPECT_EQ(token.formValue("client_id"), "client");
    EXPECT_EQ(token.formValue("client_secret"), "secret");
    EXPECT_EQ(token.formValue("code"), "the-code");
    EXPECT_EQ(token.formValue("grant_type"), "authorization_code");
    EXPECT_EQ(token.formValue("redirect_uri"), queryValue(url, "redirect_uri"));
    auto verifier = token.formValue("code_verifier").value_or("");
    auto digest = QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                      .toStdString();
    EXPECT_EQ(digest, challenge);
    EXPECT_EQ(token.header("Authorization"), "");

    const auto& credential = outcome.values[0];
    EXPECT_EQ(credential.accessToken, "at");
    EXPECT_FALSE(credential.refreshToken);
    ASSERT_TRUE(credential.expireDate);
    EXPECT_GE(*credential.expireDate, beforeRedirect + 14400s);
    EXPECT_LE(*credential.expireDate, afterOutcome + 14400s);
    EXPECT_EQ(network::json::stringAt(*credential.parameters, { "uid" }), "7");

    // A second authorisation starts afresh with a new state.
    oauth->authorise();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(queryValue(opened[1], "state"), state);
    oauth->cancel();
}

TEST_F(OAuthTest, TokenFlowReadsTheFragmentThroughTheRelayPage)
{
    auto oauth = make(configuration(std::nullopt, std::nullopt));
    Outcome outcome;
    record(oauth->authorised(), outcome);
    oauth->authorise();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(queryValue(opened[0], "response_type"), "token");
    EXPECT_EQ(opened[0].find("code_challenge"), std::string::npos);
    auto state = queryValue(opened[0], "state");

    auto [relayStatus, relay] = browse(queryValue(opened[0], "redirect_uri"));
    EXPECT_EQ(relayStatus, 200);
    EXPECT_NE(relay.find("location.hash"), std::string::npos);
    EXPECT_EQ(relay.find(state), std::string::npos);
    EXPECT_EQ(browse(redirect(opened[0], "access_token=tok&expires_in=3600&account_username=someone&state=" + state)).first, 200);
    ASSERT_TRUE(support::pumpUntil([&] { return outcome.values.size() == 1; }, 60s));
    EXPECT_EQ(outcome.values[0].accessToken, "tok");
    EXPECT_FALSE(outcome.values[0].refreshToken);
    EXPECT_EQ(network::json::stringAt(*outcome.values[0].parameters, { "account_username" }), "someone");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OAuthTest, OneAuthorisationAtATimeAndCancelClosesTheListener)
{
    auto oauth = make(configuration(std::nullopt, std::nullopt));
    Outcome outcome;
    record(oauth->authorised(), outcome);
    oauth->authorise();
    oauth->authorise();
    ASSERT_EQ(opened.size(), 1u);
    auto redirectURI = QUrl(QString::fromStdString(queryValue(opened[0], "redirect_uri")));
    oauth->cancel();
    oauth->cancel();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirectURI.port()));
    // Refused at once when nothing listens; the bound only guards against a hang.
    EXPECT_FALSE(socket.waitForConnected(60000));
    // Whatever the cancel queued has run.
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(outcome.values.empty());
    EXPECT_FALSE(outcome.ended());
}

TEST_F(OAuthTest, ADeniedAuthorisationFailsWithTheServicesError)
{
    auto oauth = make(configuration("code", std::nullopt));
    Outcome outcome;
    record(oauth->authorised(), outcome);
    oauth->authorise();
    ASSERT_EQ(opened.size(), 1u);
    browse(redirect(opened[0], "error=access_denied&error_description=The+user+said+no&state=" + queryValue(opened[0], "state")));
    ASSERT_TRUE(support::pumpUntil([&] { return outcome.ended(); }, 60s));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind(), OAuth::Error::Kind::unknown);
    EXPECT_NE(outcome.failure->description().find("access_denied"), std::string::npos);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OAuthTest, AnUnconfiguredServiceFailsAtOnce)
{
    auto oauth = make(configuration("code", std::nullopt, ""));
    Outcome authorised, refreshed;
    record(oauth->authorised(), authorised);
    record(oauth->refreshed(), refreshed);
    oauth->authorise();
    oauth->refresh("r");
    ASSERT_TRUE(support::pumpUntil([&] { return authorised.ended() && refreshed.ended(); }, 60s));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(authorised.failure);
    EXPECT_TRUE(refreshed.failure);
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(OAuthTest, RenewalOutcomes)
{
    const auto handled = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> token;
        std::optional<OAuth::Error::Kind> failure;
        std::string refreshToken = "r";
    };
    const std::string missing = "Could not retrieve access token and / or expire details from response.";
    std::vector<Case> cases {
        { 200, R"({"access_token":"n","expires_in":3600})", "n", std::nullopt },
        { 200, R"({"access_token":"n","expires_in":3600,"refresh_token":"r2"})", "n", std::nullopt, "r2" },
        { 200, R"({"access_token":"n","expires_in":"3600"})", std::nullopt, OAuth::Error::Kind::response },
        { 400, R"({"error":"invalid_grant"})", std::nullopt, OAuth::Error::Kind::response },
        { 200, "<html>", std::nullopt, OAuth::Error::Kind::request },
        { 200, "", std::nullopt, OAuth::Error::Kind::request },
    };
    for (const auto& [status, body, token, failure, refreshToken] : cases) {
        server.clearRequests();
        server.route("POST", "/oauth2/token", support::reply(status, body));
        auto oauth = OAuth::make(configuration(std::nullopt, std::nullopt), [handled] { return handled; });
        Outcome outcome;
        record(oauth->refreshed(), outcome);
        oauth->refresh("r");
        ASSERT_TRUE(support::pumpUntil([&] { return outcome.ended(); }, 60s)) << body;
        auto sent = server.requests().at(0);
        EXPECT_EQ(sent.body, "client_id=client&client_secret=secret&refresh_token=r&grant_type=refresh_token");
        if (token) {
            ASSERT_EQ(outcome.values.size(), 1u) << body;
            EXPECT_TRUE(outcome.completed);
            EXPECT_EQ(outcome.values[0].accessToken, *token);
            EXPECT_EQ(outcome.values[0].refreshToken, refreshToken);
            EXPECT_EQ(outcome.values[0].expireDate, handled + 3600s);
            EXPECT_FALSE(outcome.values[0].parameters);
        } else {
            ASSERT_TRUE(outcome.failure) << body;
            EXPECT_EQ(outcome.failure->kind(), *failure) << body;
            if (*failure == OAuth::Error::Kind::response) {
                EXPECT_EQ(outcome.failure->description(), missing);
            }
        }
    }
}

TEST(Credential, RenewalRuleAndRedactedDescription)
{
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    struct Case {
        std::optional<std::string> refreshToken;
        std::optional<Date> expireDate;
        bool renews;
    };
    for (const auto& [refreshToken, expireDate, renews] : std::vector<Case> { { std::nullopt, now - 100s, false }, { "r", std::nullopt, false },
             { "r", now, false }, { "r", now - 1s, true }, { "r", now + 1s, false } })
        EXPECT_EQ(Credential("a", refreshToken, expireDate, std::nullopt).needsRenewal(now), renews);

    Credential credential("secret-access", "secret-refresh", now, network::JSON { { "x", 1 } });
    std::ostringstream printed;
    printed << credential;
    for (const auto& text : { credential.description(), printed.str() }) {
        EXPECT_EQ(text.find("secret-"), std::string::npos);
        EXPECT_NE(text.find("<redacted>"), std::string::npos);
    }
    network::OAuth2Client::Credential client { "a", "", std::nullopt };
    EXPECT_FALSE(Credential(client, network::JSON::object()).refreshToken);
}

TEST(BrowserOpener, TheSystemOpenerPassesTheWholeURLAsOneArgument)
{
    support::TemporaryDirectory directory;
    auto script = directory.file("xdg-open");
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << directory.file("called.tmp") << "\"\nmv \"" << directory.file("called.tmp") << "\" \""
            << directory.file("called") << "\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (directory.path() + ":" + path).c_str(), 1);
    const std::string url = "https://example.com/oauth2/authorize?a=1&b=2 3&c=$(x)";
    bool started = network::systemBrowserOpener()(url);
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(started);
    ASSERT_TRUE(support::pumpUntil([&] { return std::filesystem::exists(directory.file("called")); }, 60s));
    std::ifstream in(directory.file("called"));
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, url);
}

}}
