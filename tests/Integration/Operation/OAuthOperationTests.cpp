#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/OAuthOperation.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Network/HttpClient.hpp"

#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/FakeHTTPServer.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace { namespace TAVRO_TEST_FILE {

using namespace integration;
using namespace std::chrono_literals;

class CollectingWriter final : public internal::LogWriter {
public:
    void write(std::string_view line) override
    {
        std::lock_guard guard(mutex);
        lines.emplace_back(line);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard guard(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

class Probe final : public OAuthOperation {
public:
    static std::shared_ptr<Probe> make(Credential credential, bool cancelOnStart = false)
    {
        auto probe = std::shared_ptr<Probe>(new Probe(std::move(credential)));
        probe->m_cancelOnStart = cancelOnStart;
        return probe;
    }

    using AsynchronousOperation::start;

    std::mutex mutex;
    std::optional<std::string> token;
    std::optional<OAuth::Error> error;
    bool onMain = false;
    int calls = 0;

protected:
    void willStart() override
    {
        if (m_cancelOnStart)
            cancel();
    }
    void start(const Credential& credential) override
    {
        {
            std::lock_guard guard(mutex);
            token = credential.accessToken;
            onMain = platform::foundation::MainQueue::isMainThread();
            ++calls;
        }
        finish();
    }
    void start(const OAuth::Error& failure) override
    {
        {
            std::lock_guard guard(mutex);
            error = failure;
            ++calls;
        }
        finish();
    }

private:
    explicit Probe(Credential credential) : OAuthOperation(std::move(credential), Service::dropbox) { }
    bool m_cancelOnStart = false;
};

class OAuthOperationTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        support::EventLoopTest::SetUp();
        Deployment deployment;
        deployment.dropbox = { { "dk", "ds" }, server.baseURL(), server.baseURL(), server.baseURL(), server.baseURL() };
        Deployment::setCurrent(deployment);
        previousLogger = internal::Logger::defaultInstance();
        internal::Logger::setDefaultInstance(internal::Logger::make(true, writer));
        queue = platform::foundation::OperationQueue::make();
    }
    void TearDown() override
    {
        internal::Logger::setDefaultInstance(previousLogger);
        Deployment::setCurrent(Deployment());
    }

    static Credential expired(std::string refreshToken = "r")
    {
        return Credential("old", std::move(refreshToken), std::chrono::system_clock::now() - 10s, std::nullopt);
    }

    support::FakeHTTPServer server;
    std::shared_ptr<CollectingWriter> writer = std::make_shared<CollectingWriter>();
    std::shared_ptr<internal::Logger> previousLogger;
    std::shared_ptr<platform::foundation::OperationQueue> queue;
};

TEST_F(OAuthOperationTest, AnExpiredTokenIsRenewedBeforeTheWorkAndTheAccountNamedAgain)
{
    server.route("POST", "/oauth2/token", support::reply(200, R"({"access_token":"new","expires_in":14400})"));
    server.route("POST", "/2/users/get_current_account", support::reply(200, R"({"email":"user@example.com"})"));
    auto probe = Probe::make(expired());
    std::vector<OAuthOperation::Reoauth> reoauths;
    probe->reoauth().observeValues([&](const OAuthOperation::Reoauth& value) { reoauths.push_back(value); });
    queue->addOperation(probe);
    ASSERT_TRUE(support::pumpUntil([&] { return probe->isFinished() && reoauths.size() == 1; }, 60s));
    EXPECT_EQ(probe->token, "new");
    EXPECT_TRUE(probe->onMain);
    EXPECT_EQ(server.requests().at(0).path, "/oauth2/token");
    EXPECT_EQ(reoauths[0].first.accessToken, "new");
    EXPECT_EQ(reoauths[0].first.refreshToken, "r");
    EXPECT_EQ(reoauths[0].second, "user@example.com");
    EXPECT_EQ(server.requests().at(1).header("Authorization"), "Bearer new");
}

TEST_F(OAuthOperationTest, AFailingAccountDetailIsOnlyLogged)
{
    server.route("POST", "/oauth2/token", support::reply(200, R"({"access_token":"new","expires_in":14400})"));
    server.route("POST", "/2/users/get_current_account", support::reply(401, R"({"error_summary":"invalid_access_token/"})"));
    auto probe = Probe::make(expired());
    int reoauths = 0;
    probe->reoauth().observeValues([&](const OAuthOperation::Reoauth&) { ++reoauths; });
    queue->addOperation(probe);
    ASSERT_TRUE(support::pumpUntil([&] { return server.requestCount() == 2 && !writer->taken().empty() && probe->isFinished(); }, 1min));
    ASSERT_TRUE(support::drainMainQueue());
    auto lines = writer->taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR] Failed to refresh token integration with error: "), std::string::npos);
    EXPECT_EQ(reoauths, 0);
    EXPECT_EQ(probe->token, "new");
}

TEST_F(OAuthOperationTest, AFailedRenewalReachesTheSubclass)
{
    server.route("POST", "/oauth2/token", support::reply(200, R"({"error":"invalid_grant"})"));
    auto probe = Probe::make(expired());
    queue->addOperation(probe);
    ASSERT_TRUE(support::pumpUntil([&] { return probe->isFinished(); }, 60s));
    ASSERT_TRUE(probe->error);
    EXPECT_EQ(probe->error->description(), "Could not retrieve access token and / or expire details from response.");
    EXPECT_FALSE(probe->token);
}

TEST_F(OAuthOperationTest, WithoutARefreshTokenTheStoredCredentialIsUsedOnTheQueue)
{
    auto probe = Probe::make(Credential("old", std::nullopt, std::chrono::system_clock::now() - 10s, std::nullopt));
    queue->addOperation(probe);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(probe->token, "old");
    EXPECT_FALSE(probe->onMain);
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(OAuthOperationTest, CancelledBeforeMainCallsNeitherStart)
{
    auto probe = Probe::make(expired(), true);
    probe->start();
    // A renewal would have been sent before a request made now, and answered first.
    server.route("GET", "/after", support::reply(200, ""));
    auto after = platform::network::HttpClient::shared().request(platform::network::Method::get, server.baseURL() + "/after");
    bool answered = false;
    after->response([&](const platform::network::HttpResponse&) { answered = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return answered; }, 1min));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(probe->calls, 0);
    EXPECT_EQ(server.arrivedCount(), 1u);
    EXPECT_TRUE(probe->isExecuting());
    probe->finish();
}

}}
