#include "Integration/Integration/Deployment.hpp"
#include "Integration/Integration/OAuthIntegration.hpp"
#include "Integration/Integration/Service.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace integration;
using namespace std::chrono_literals;
namespace network = platform::network;

TEST(Service, Catalogue)
{
    EXPECT_EQ(Service::make("GoogleDrive"), Service::googleDrive);
    EXPECT_EQ(Service::make("Dropbox"), Service::dropbox);
    EXPECT_EQ(Service::make("Imgur"), Service::imgur);
    for (const auto* id : { "googleDrive", "Google Drive", "dropbox", "" })
        EXPECT_FALSE(Service::make(id)) << id;
    EXPECT_EQ(Service::allCases(), (std::vector<Service> { Service::dropbox, Service::googleDrive, Service::imgur }));
    EXPECT_EQ(Service::googleDrive.name(), "Google Drive");
    EXPECT_EQ(Service::googleDrive.id(), "GoogleDrive");
    EXPECT_TRUE(Service::dropbox.isBrowsable());
    EXPECT_TRUE(Service::googleDrive.isBrowsable());
    EXPECT_FALSE(Service::imgur.isBrowsable());
    for (auto service : Service::allCases())
        EXPECT_EQ(service.integration().id(), service.id());
}

TEST(Service, Dashcasing)
{
    struct Case {
        const char* text;
        const char* dashed;
    };
    for (const auto& [text, dashed] : std::vector<Case> { { "GoogleDrive", "google-drive" }, { "Dropbox", "dropbox" }, { "Imgur", "imgur" },
             { "Google Drive", "google drive" }, { "ABC", "a-b-c" }, { "", "" }, { "Drive2Go", "drive2-go" }, { "ÉtéÖl", "été-öl" } })
        EXPECT_EQ(dashcased(text), dashed) << text;
}

TEST(Deployment, ReadsTheFileOverTheDefaults)
{
    support::TemporaryDirectory directory;
    auto path = directory.file("Integrations.json");
    EXPECT_EQ(Deployment::read(path).dropbox.content, "https://content.dropboxapi.com");
    EXPECT_TRUE(Deployment::read(path).dropbox.access.key.empty());
    std::ofstream(path) << R"({"redirectBase":"http://127.0.0.1:8123","Dropbox":{"clientID":"k","clientSecret":"s","api":"http://127.0.0.1:1"},)"
                        << R"("Imgur":{"clientID":"i"}})";
    auto deployment = Deployment::read(path);
    EXPECT_EQ(deployment.redirectBase, "http://127.0.0.1:8123");
    EXPECT_EQ(deployment.dropbox.access, (Access { "k", "s" }));
    EXPECT_EQ(deployment.dropbox.api, "http://127.0.0.1:1");
    EXPECT_EQ(deployment.dropbox.web, "https://www.dropbox.com");
    EXPECT_EQ(deployment.imgur.access.key, "i");
    EXPECT_TRUE(deployment.googleDrive.access.key.empty());
}

namespace { namespace TAVRO_TEST_FILE {

class ServiceDefinitionTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        support::EventLoopTest::SetUp();
        Deployment deployment;
        deployment.dropbox = { { "dk", "ds" }, server.baseURL(), server.baseURL(), server.baseURL(), server.baseURL() };
        deployment.googleDrive = { { "gk", "gs" }, server.baseURL(), server.baseURL() };
        deployment.imgur = { { "ik", "is" }, server.baseURL() };
        deployment.redirectBase = "http://127.0.0.1:0";
        Deployment::setCurrent(deployment);
    }
    void TearDown() override { Deployment::setCurrent(Deployment()); }

    struct Detail {
        std::optional<OAuthIntegration::DetailResult> result;
        bool onMain = false;
    };

    Detail detail(Service service, const Credential& credential, bool fromWorker = false)
    {
        Detail detail;
        auto call = [&] {
            service.integration().detail(credential, [&](const OAuthIntegration::DetailResult& result) {
                detail.result = result;
                detail.onMain = platform::foundation::MainQueue::isMainThread();
            });
        };
        if (fromWorker)
            std::thread(call).join();
        else
            call();
        EXPECT_TRUE(support::pumpUntil([&] { return detail.result.has_value(); }, 60s));
        return detail;
    }

    support::FakeHTTPServer server;
};

Credential credential(std::optional<network::JSON> parameters = std::nullopt)
{
    return Credential("tok", std::nullopt, std::nullopt, std::move(parameters));
}

TEST_F(ServiceDefinitionTest, Configurations)
{
    auto dropbox = Service::dropbox.integration().configure();
    EXPECT_FALSE(dropbox->type);
    EXPECT_EQ(dropbox->parameters, (network::JSON { { "response_type", "code" }, { "token_access_type", "offline" } }));
    EXPECT_EQ(dropbox->url.authorise, server.baseURL() + "/oauth2/authorize");
    EXPECT_EQ(dropbox->url.token, server.baseURL() + "/oauth2/token");
    EXPECT_EQ(dropbox->url.detail, server.baseURL() + "/2/users/get_current_account");
    EXPECT_EQ(dropbox->url.callback, "http://127.0.0.1:0/integration/oauth/dropbox");
    EXPECT_EQ(dropbox->access, (Access { "dk", "ds" }));
    EXPECT_NE(dropbox, Service::dropbox.integration().configure());

    auto google = Service::googleDrive.integration().configure();
    EXPECT_EQ(google->type, "code");
    const auto api = server.baseURL();
    EXPECT_EQ(google->scope, api + "/auth/drive.file " + api + "/auth/drive.metadata.readonly " + api + "/auth/userinfo.email");
    EXPECT_EQ(google->parameters, (network::JSON { { "approval_prompt", "force" } }));
    EXPECT_EQ(google->url.authorise, api + "/o/oauth2/auth");
    EXPECT_EQ(google->url.callback, "http://127.0.0.1:0/integration/oauth/google-drive");

    auto imgur = Service::imgur.integration().configure();
    EXPECT_EQ(imgur->type, "token");
    EXPECT_FALSE(imgur->scope);
    EXPECT_FALSE(imgur->parameters);
    EXPECT_EQ(imgur->url.callback, "http://127.0.0.1:0/integration/oauth/imgur");
    EXPECT_EQ(imgur->url.detail, api + "/3/account");

    for (auto service : Service::allCases())
        EXPECT_TRUE(service.isConfigured());
    Deployment::setCurrent(Deployment());
    EXPECT_FALSE(Service::dropbox.isConfigured());
}

TEST_F(ServiceDefinitionTest, AccountDetails)
{
    server.route("POST", "/2/users/get_current_account", support::reply(200, R"({"email":"user@example.com","name":{}})"));
    server.route("POST", "/oauth2/v1/tokeninfo", support::reply(401, R"({"error":"invalid_token","error_description":"Invalid Value"})"));
    auto dropbox = detail(Service::dropbox, credential(), true);
    ASSERT_TRUE(dropbox.result->value());
    EXPECT_EQ(*dropbox.result->value(), "user@example.com");
    EXPECT_TRUE(dropbox.onMain);
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.bodySize, 0u);

    auto google = detail(Service::googleDrive, credential());
    EXPECT_TRUE(google.result->error());
    EXPECT_EQ(server.requests().at(1).body, "access_token=tok");

    struct Case {
        std::string reply;
        std::optional<network::JSON> parameters;
        std::optional<std::string> account;
    };
    std::vector<Case> cases {
        { R"({"data":{"email":"e@x.org"}})", network::JSON { { "account_username", "someone" } }, "e@x.org" },
        { R"({"data":null})", network::JSON { { "account_username", "someone" } }, "someone" },
        { R"({"success":true})", network::JSON { { "account_username", "someone" } }, "someone" },
        { R"({"data":{}})", network::JSON { { "account_username", 42 } }, std::nullopt },
        { R"({"data":{}})", network::JSON::object(), std::nullopt },
        { R"({"data":{"email":"e@x.org"}})", std::nullopt, "e@x.org" },
        { R"({"data":{}})", std::nullopt, std::nullopt },
    };
    for (const auto& [reply, parameters, account] : cases) {
        server.route("GET", "/3/account", support::reply(200, reply));
        auto imgur = detail(Service::imgur, credential(parameters));
        if (account) {
            ASSERT_TRUE(imgur.result->value()) << reply;
            EXPECT_EQ(*imgur.result->value(), *account);
        } else {
            EXPECT_TRUE(imgur.result->error()) << reply;
        }
    }
}

}}
