#include "Integration/Extension/IntegrationErrorDescription.hpp"
#include "Integration/Extension/Responded.hpp"

#include "Platform/Network/HttpClient.hpp"

#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace integration;
using platform::network::HttpClient;
using platform::network::HttpError;
using platform::network::Method;
using platform::network::StringResponse;
using namespace std::chrono_literals;

struct Outcome {
    std::vector<Data> values;
    std::optional<HttpError> failure;
    bool completed = false;
    bool ended() const { return completed || failure; }
};

void record(const platform::reactive::Signal<Data, HttpError>& signal, Outcome& outcome)
{
    signal.observe(platform::reactive::Handlers<Data, HttpError> {
        .value = [&](const Data& data) { outcome.values.push_back(data); },
        .failed = [&](const HttpError& error) { outcome.failure = error; },
        .completed = [&] { outcome.completed = true; },
    });
}

StringResponse text(std::string body)
{
    return StringResponse { 200, std::move(body), std::nullopt };
}

StringResponse failure()
{
    return StringResponse { 0, std::nullopt, HttpError(HttpError::Kind::cannotConnect, "Connection refused") };
}

StringResponse nothing()
{
    return StringResponse { 0, std::nullopt, std::nullopt };
}

class Responded : public support::EventLoopTest {
protected:
    support::FakeHTTPServer server;
};

TEST_F(Responded, SendsTheBodyOfAnyStatusThenCompletes)
{
    struct Case {
        int status;
        std::string body;
    };
    for (const auto& [status, body] : std::vector<Case> { { 200, "ok" }, { 500, "oops" }, { 409, R"({"error":"x"})" }, { 204, "" } }) {
        server.route("GET", "/r", support::reply(status, body));
        auto request = HttpClient::shared().request(Method::get, server.baseURL() + "/r");
        Outcome first, second;
        record(responded(request), first);
        record(responded(request), second);
        ASSERT_TRUE(support::pumpUntil([&] { return first.ended() && second.ended(); }, 60s));
        for (const auto* outcome : { &first, &second }) {
            EXPECT_TRUE(outcome->completed);
            EXPECT_EQ(outcome->values, body.empty() ? std::vector<Data> {} : std::vector<Data> { body }) << status;
        }
    }
}

TEST_F(Responded, FailsOnATransportError)
{
    server.stall("GET", "/stall");
    auto request = HttpClient::shared().request(Method::get, server.baseURL() + "/stall");
    Outcome outcome;
    record(responded(request), outcome);
    request->cancel();
    ASSERT_TRUE(support::pumpUntil([&] { return outcome.ended(); }, 60s));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind(), HttpError::Kind::cancelled);
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.values.empty());
    server.releaseStalls();
}

TEST(IntegrationErrorDescription, FollowsEachServicesLookupOrder)
{
    DropboxIntegrationErrorDescriptionProtocol dropbox;
    GoogleDriveIntegrationErrorDescriptionProtocol google;
    ImgurIntegrationErrorDescriptionProtocol imgur;
    struct Case {
        const IntegrationErrorDescriptionProtocol* service;
        StringResponse response;
        std::string expected;
    };
    std::vector<Case> cases {
        { &dropbox, text(R"({"error_summary":"path/not_found/..","error":{".tag":"path"}})"), "path/not_found/.." },
        { &dropbox, text(R"({"error_summary":3,"error":{".tag":"path"}})"), "path" },
        { &dropbox, text(R"({"error":"x"})"), R"({"error":"x"})" },
        { &dropbox, text("Bad Request: not JSON"), "Bad Request: not JSON" },
        { &dropbox, text(""), "" },
        { &dropbox, failure(), "Connection refused" },
        { &dropbox, nothing(), "An error occurred while calling Dropbox API, but no details could be retrieved." },
        { &google, text(R"({"error":{"message":"Rate Limit Exceeded","code":403}})"), "Rate Limit Exceeded" },
        { &google, text(R"({"error":"invalid_token"})"), "invalid_token" },
        { &google, text(R"({"error":{"code":403}})"), R"({"error":{"code":403}})" },
        { &google, failure(), "Connection refused" },
        { &google, nothing(), "An error occurred while calling GoogleDrive API, but no details could be retrieved." },
        { &imgur, text(R"({"data":{"error":"Too Many Requests"},"success":false,"status":429})"), "Too Many Requests" },
        { &imgur, text(R"({"data":{"id":"x"}})"), R"({"data":{"id":"x"}})" },
        { &imgur, failure(), "Connection refused" },
        { &imgur, nothing(), "An error occurred while calling Imgur API, but no details could be retrieved." },
    };
    for (const auto& [service, response, expected] : cases)
        EXPECT_EQ(service->describeError(response), expected) << response.text.value_or("<no text>");
}

TEST(IntegrationErrorDescription, LongBodiesAreCut)
{
    DropboxIntegrationErrorDescriptionProtocol dropbox;
    auto description = dropbox.describeError(text("<html>" + std::string(5000, 'x')));
    EXPECT_EQ(description.size(), maximumDescribedBodyLength + std::string("\u2026").size());
    EXPECT_EQ(description.substr(description.size() - 3), "\u2026");
    auto utf8 = dropbox.describeError(text(std::string(999, 'a') + "ü" + std::string(10, 'b')));
    EXPECT_EQ(utf8, std::string(999, 'a') + "\u2026");
}

}}
