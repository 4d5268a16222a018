#include "Platform/System/Updater.hpp"

#include "Platform/Reactive/TestScheduler.hpp"

#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/SelfSignedTLSServer.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::system::UpdateOffer;

const char* const feed = R"({"releases":[
    {"version":"2.6.0+1","url":"https://tavro.example/2.6.0","prerelease":false},
    {"version":"2.7.0+12","url":"https://tavro.example/2.7.0","prerelease":false},
    {"version":"2.8.0-beta+3","url":"https://tavro.example/2.8.0-beta","prerelease":true}]})";

struct Delegate : platform::system::UpdaterDelegate {
    bool allowed = true;
    int asked = 0;
    std::optional<std::string> feedURL;
    std::vector<std::string> aborts;
    bool formats = true;

    bool mayCheckForUpdates() override
    {
        ++asked;
        return allowed;
    }
    std::optional<std::string> feedURLString() override { return feedURL; }
    void didAbort(const sturdel::Error& error) override { aborts.push_back(error.description()); }
    std::shared_ptr<platform::system::UpdaterVersionDisplay> versionDisplay() override
    {
        struct Brackets : platform::system::UpdaterVersionDisplay {
            void format(std::string& newVersion, std::string& currentVersion) override
            {
                newVersion = "[" + newVersion + "]";
                currentVersion = "[" + currentVersion + "]";
            }
        };
        return formats ? std::make_shared<Brackets>() : nullptr;
    }
};

struct Shown : platform::system::UpdaterUserInterface {
    std::vector<std::string> events;
    std::optional<UpdateOffer> offer;

    void showUpdateAvailable(const std::string& name, const UpdateOffer& made) override
    {
        offer = made;
        events.push_back(name + " " + made.newVersion + " is available (you have " + made.currentVersion + ").");
    }
    void showUpToDate(const std::string& name) override { events.push_back(name + " is up to date."); }
    void showCheckFailed(const std::string& description) override { events.push_back("failed: " + description); }
    void showUnavailable() override { events.push_back("unavailable"); }
};

class Updater : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        updater->setDelegate(delegate);
        updater->setUserInterface(shown);
        updater->setFeedBase(server.baseURL() + "/feed");
        updater->setCurrentVersion("2.6.1+345");
        server.route("GET", "/feed", support::reply(200, feed));
    }

    // Waits for the check under way to end: a request answered and its reply handled.
    void settle(std::size_t requests = 1)
    {
        support::pumpUntil([&] { return server.requestCount() >= requests; }, 60s);
        // The reply reaches the main queue shortly after the server recorded the request.
        support::pumpUntil([&] { return !shown->events.empty() || !delegate->aborts.empty(); }, 60s);
    }

    support::FakeHTTPServer server;
    std::unique_ptr<platform::system::Updater> updater = platform::system::Updater::make();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
};

TEST_F(Updater, AutomaticChecksAskFirstAndRequestOncePerInterval)
{
    auto clock = platform::reactive::TestScheduler::make();
    updater->setScheduler(clock);
    updater->setUpdateCheckInterval(200ms);
    updater->setAutomaticallyChecksForUpdates(true);
    for (int check = 1; check <= 3; ++check) {
        SCOPED_TRACE(check);
        clock->advance(199ms);
        EXPECT_EQ(delegate->asked, check - 1);
        EXPECT_FALSE(updater->isChecking());
        clock->advance(1ms);
        EXPECT_EQ(delegate->asked, check);
        ASSERT_TRUE(updater->isChecking());
        ASSERT_TRUE(support::pumpUntil([&] { return !updater->isChecking(); }, 60s));
        EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(check));
    }
    updater->setAutomaticallyChecksForUpdates(false);
    clock->advance(1h);
    EXPECT_EQ(delegate->asked, 3);
    EXPECT_FALSE(updater->isChecking());

    // Refused checks send nothing.
    delegate->allowed = false;
    server.clearRequests();
    updater->checkForUpdates(nullptr);
    updater->checkForUpdatesInBackground();
    EXPECT_FALSE(updater->isChecking());
    support::EventLoop::processPending();
    EXPECT_EQ(server.arrivedCount(), 0u);
    EXPECT_TRUE(shown->events.empty() || shown->events.back().find("available") != std::string::npos);
}

TEST_F(Updater, TheNewestReleaseAboveTheRunningOneIsOfferedUnderTheFeedsChoice)
{
    struct Case {
        const char* query;
        const char* offered;
        const char* url;
    };
    for (auto [query, offered, url] : { Case { "prereleases=false", "[2.7.0+12]", "https://tavro.example/2.7.0" },
                                        Case { "prereleases=true", "[2.8.0-beta+3]", "https://tavro.example/2.8.0-beta" } }) {
        SCOPED_TRACE(query);
        server.clearRequests();
        shown->events.clear();
        delegate->feedURL = server.baseURL() + "/feed?" + query;
        updater->checkForUpdatesInBackground();
        settle();
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].rawQuery, query);
        ASSERT_EQ(shown->events.size(), 1u);
        EXPECT_EQ(shown->events[0], std::string("Tavro 2 ") + offered + " is available (you have [2.6.1+345]).");
        EXPECT_EQ(shown->offer->downloadURL, url);
    }
}

TEST_F(Updater, NothingNewerIsSilentInTheBackgroundAndUpToDateWhenAsked)
{
    updater->setCurrentVersion("2.7.0+12");
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(updater->isChecking());
    // The background check's answer handled without a word; a user check after it has
    // an answer of its own.
    ASSERT_TRUE(support::pumpUntil([&] { return !updater->isChecking(); }, 60s));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(shown->events.empty());
    updater->checkForUpdates(nullptr);
    settle(2);
    EXPECT_EQ(shown->events, std::vector<std::string> { "Tavro 2 is up to date." });
    EXPECT_TRUE(delegate->aborts.empty());

    // A later build of the same version counts as newer.
    shown->events.clear();
    updater->setCurrentVersion("2.7.0+11");
    updater->checkForUpdates(nullptr);
    settle(3);
    EXPECT_EQ(shown->events, std::vector<std::string> { "Tavro 2 [2.7.0+12] is available (you have [2.7.0+11])." });
}

TEST_F(Updater, EachFailureAbortsOnce)
{
    server.route("GET", "/error", support::reply(500, "{}"));
    server.route("GET", "/garbage", support::reply(200, "{\"releases\": [", "application/json"));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    auto refused = "http://127.0.0.1:" + std::to_string(probe.serverPort()) + "/feed";
    probe.close();
    for (const auto& url : { server.baseURL() + "/error", server.baseURL() + "/garbage", refused }) {
        SCOPED_TRACE(url);
        delegate->aborts.clear();
        shown->events.clear();
        delegate->feedURL = url;
        updater->checkForUpdates(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return !delegate->aborts.empty(); }, 60s));
        support::EventLoop::processPending();
        EXPECT_EQ(delegate->aborts.size(), 1u);
        ASSERT_EQ(shown->events.size(), 1u);
        EXPECT_EQ(shown->events[0], "failed: " + delegate->aborts[0]);
    }
}

TEST_F(Updater, AFeedBehindASelfSignedCertificateAborts)
{
    support::SelfSignedTLSServer tls;
    ASSERT_TRUE(tls.ready());
    delegate->feedURL = tls.baseURL() + "/feed?prereleases=false";
    updater->checkForUpdatesInBackground();
    EXPECT_TRUE(support::pumpUntil([&] { return !delegate->aborts.empty(); }, 60s));
    EXPECT_EQ(delegate->aborts.size(), 1u);
    EXPECT_TRUE(shown->events.empty());
}

TEST_F(Updater, AnEmptyFeedBaseSendsNothing)
{
    updater->setFeedBase("");
    delegate->feedURL = server.baseURL() + "/feed";
    updater->checkForUpdatesInBackground();
    updater->checkForUpdates(nullptr);
    // Neither check started a request.
    EXPECT_FALSE(updater->isChecking());
    EXPECT_EQ(shown->events, std::vector<std::string> { "unavailable" });
    EXPECT_TRUE(platform::system::Updater::make()->feedBase().empty()) << "the default build has no feed";
}

TEST_F(Updater, ReleasesWithoutASecurePageOrAVersionAreSkipped)
{
    server.route("GET", "/odd", support::reply(200, R"({"releases":[
        {"version":"9.0.0","url":"http://tavro.example/9"},
        {"version":"banana","url":"https://tavro.example/banana"},
        {"version":"8.0.0","url":"file:///etc/passwd"},
        {"version":"3.0.0","url":"https://tavro.example/3"}]})"));
    delegate->feedURL = server.baseURL() + "/odd";
    delegate->formats = false;
    updater->checkForUpdates(nullptr);
    settle();
    EXPECT_EQ(shown->events, std::vector<std::string> { "Tavro 2 3.0.0 is available (you have 2.6.1+345)." });
}

}}
