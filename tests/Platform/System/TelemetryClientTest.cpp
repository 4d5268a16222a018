#include "Platform/Network/JSON.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "TelemetryTestSupport.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <regex>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Confirmation = platform::system::TelemetryClient::UserConfirmation;

class TelemetryClient : public support::EventLoopTest {
protected:
    std::shared_ptr<platform::system::TelemetryClient> client(std::string endpoint) const
    {
        auto made = platform::system::TelemetryClient::make({ folder.path(), std::move(endpoint), "9.9.9", false });
        made->configure("app-secret");
        return made;
    }

    // A crash of the helper, waiting in Pending; its id.
    std::string crashOnce() const
    {
        telemetry_test::runCrashHelper(folder.path(), "abort");
        auto const files = telemetry_test::crashFiles(pending());
        EXPECT_EQ(files.size(), 1u);
        auto const report = telemetry_test::decode(telemetry_test::contents(files.at(0)));
        return report ? report->id : "";
    }

    fs::path pending() const { return fs::path(folder.path()) / "Pending"; }
    fs::path confirmed() const { return fs::path(folder.path()) / "Confirmed"; }

    static bool waitFor(const std::function<bool()>& condition) { return support::pumpUntil(condition, 60s); }

    support::TemporaryDirectory folder;
    support::FakeHTTPServer server;
};

support::FakeReply reply(int status, std::string body)
{
    support::FakeReply made;
    made.status = status;
    made.body = std::move(body);
    return made;
}

std::string headerOf(const support::RecordedRequest& request, const std::string& name)
{
    return request.header(name);
}

TEST_F(TelemetryClient, ConfirmedReportIsSentWithItsAttachment)
{
    auto const id = crashOnce();
    server.route("POST", "/v1/crashes", reply(201, ""));
    auto const telemetry = client(server.baseURL());
    std::atomic<int> asked { 0 };
    std::string const home = std::getenv("HOME");
    telemetry->setCrashDelegate([&](const platform::system::TelemetryClient::ErrorReport& report) {
        EXPECT_EQ(report.id, id);
        return std::vector { platform::system::TelemetryClient::Attachment::text("log of " + home + "/Movies", "User Defaults & Standard Log.log") };
    });
    telemetry->setUserConfirmationHandler([&](const std::vector<platform::system::TelemetryClient::ErrorReport>& reports) {
        ++asked;
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.at(0).signal, SIGABRT);
        telemetry->confirm(Confirmation::sendOnce);
        return true;
    });
    telemetry->startCrashes();
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(asked, 1);
    auto const request = server.requests().at(0);
    EXPECT_EQ(headerOf(request, "Content-Type"), "application/x-protobuf");
    EXPECT_EQ(headerOf(request, "App-Secret"), "app-secret");
    auto const report = telemetry_test::decode(request.body);
    ASSERT_TRUE(report);
    EXPECT_EQ(std::string(report->id), id);
    ASSERT_EQ(report->n_attachments, 1u);
    EXPECT_STREQ(report->attachments[0]->file_name, "User Defaults & Standard Log.log");
    EXPECT_STREQ(report->attachments[0]->content_type, "text/plain");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(report->attachments[0]->data.data), report->attachments[0]->data.len),
        "log of ~/Movies");
    EXPECT_TRUE(telemetry_test::crashFiles(pending()).empty());
    EXPECT_TRUE(waitFor([&] { return telemetry_test::crashFiles(confirmed()).empty(); }));
}

TEST_F(TelemetryClient, RefusedUploadIsSentAgainAtTheNextStartWithoutAsking)
{
    crashOnce();
    server.route("POST", "/v1/crashes", reply(500, ""));
    {
        auto const first = client(server.baseURL());
        first->setUserConfirmationHandler([&](const std::vector<platform::system::TelemetryClient::ErrorReport>&) {
            first->confirm(Confirmation::sendOnce);
            return true;
        });
        first->startCrashes();
        ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
        first->sync();
        EXPECT_TRUE(waitFor([&] {
            first->sync();
            return telemetry_test::crashFiles(confirmed()).size() == 1;
        }));
    }
    server.route("POST", "/v1/crashes", reply(200, ""));
    auto const second = client(server.baseURL());
    std::atomic<int> asked { 0 };
    second->setUserConfirmationHandler([&](const std::vector<platform::system::TelemetryClient::ErrorReport>&) {
        ++asked;
        return true;
    });
    second->startCrashes();
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2; }));
    EXPECT_TRUE(waitFor([&] { return telemetry_test::crashFiles(confirmed()).empty(); }));
    second->sync();
    EXPECT_EQ(asked, 0);
}

TEST_F(TelemetryClient, DeclinedReportIsDeleted)
{
    crashOnce();
    auto const telemetry = client(server.baseURL());
    telemetry->setUserConfirmationHandler([&](const std::vector<platform::system::TelemetryClient::ErrorReport>&) {
        telemetry->confirm(Confirmation::dontSend);
        return true;
    });
    telemetry->startCrashes();
    telemetry->sync();
    telemetry->sync();
    EXPECT_TRUE(telemetry_test::crashFiles(pending()).empty());
    EXPECT_TRUE(telemetry_test::crashFiles(confirmed()).empty());
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(TelemetryClient, WithoutEndpointReportWaitsInConfirmed)
{
    crashOnce();
    auto const telemetry = client("");
    telemetry->setCrashDelegate([](const platform::system::TelemetryClient::ErrorReport&) {
        return std::vector { platform::system::TelemetryClient::Attachment::text("log", "User Defaults & Standard Log.log") };
    });
    telemetry->setUserConfirmationHandler([&](const std::vector<platform::system::TelemetryClient::ErrorReport>&) {
        telemetry->confirm(Confirmation::alwaysSend);
        return true;
    });
    telemetry->startCrashes();
    telemetry->sync();
    telemetry->sync();
    auto const files = telemetry_test::crashFiles(confirmed());
    ASSERT_EQ(files.size(), 1u);
    auto const report = telemetry_test::decode(telemetry_test::contents(files[0]));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->n_attachments, 1u);
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(TelemetryClient, UndecodablePendingFileIsRemoved)
{
    fs::create_directories(pending());
    std::ofstream(pending() / "1-2.crash") << "\xff\xff\xff not a report";
    auto const telemetry = client("");
    std::atomic<int> asked { 0 };
    telemetry->setUserConfirmationHandler([&](const std::vector<platform::system::TelemetryClient::ErrorReport>&) {
        ++asked;
        return true;
    });
    telemetry->startCrashes();
    telemetry->sync();
    EXPECT_TRUE(telemetry_test::crashFiles(pending()).empty());
    EXPECT_EQ(asked, 0);
}

TEST_F(TelemetryClient, EventsGoInOneBatchInTheirOrder)
{
    server.route("POST", "/v1/events", reply(200, "{}"));
    auto const telemetry = client(server.baseURL());
    telemetry->startAnalytics();
    telemetry->setAnalyticsEnabled(true);
    telemetry->track("Announcement.Feedback.Respond", std::map<std::string, std::string> { { "Response", "Happy" } });
    telemetry->track("Announcement.Feedback.Display");
    telemetry->flush();
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    auto const request = server.requests().at(0);
    EXPECT_EQ(headerOf(request, "App-Secret"), "app-secret");
    auto const body = platform::network::json::parse(request.body);
    auto const& events = body["events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["name"], "Announcement.Feedback.Respond");
    EXPECT_EQ(events[0]["properties"], (platform::network::JSON { { "Response", "Happy" } }));
    EXPECT_EQ(events[0]["appVersion"], "9.9.9");
    EXPECT_TRUE(std::regex_match(events[0]["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    EXPECT_EQ(events[1]["name"], "Announcement.Feedback.Display");
    EXPECT_FALSE(events[1].contains("properties"));
    EXPECT_EQ(telemetry->acceptedEventCount(), 2u);
}

TEST_F(TelemetryClient, NothingIsSentUnlessStartedEnabledAndConfigured)
{
    server.route("POST", "/v1/events", reply(200, "{}"));
    auto const disabled = client(server.baseURL());
    disabled->startAnalytics();
    disabled->setAnalyticsEnabled(false);
    auto const notStarted = client(server.baseURL());
    notStarted->setAnalyticsEnabled(true);
    auto const unconfigured = platform::system::TelemetryClient::make({ folder.path(), server.baseURL(), "9.9.9", false });
    unconfigured->startAnalytics();
    unconfigured->setAnalyticsEnabled(true);
    for (auto const& telemetry : { disabled, notStarted, unconfigured }) {
        telemetry->track("Announcement.Feedback.Display");
        telemetry->flush();
        telemetry->sync();
        EXPECT_EQ(telemetry->acceptedEventCount(), 0u);
    }
    EXPECT_EQ(server.arrivedCount(), 0u);

    // Without an endpoint events are taken and dropped.
    auto const local = client("");
    local->startAnalytics();
    local->setAnalyticsEnabled(true);
    local->track("Announcement.Feedback.Display");
    local->flush();
    local->sync();
    EXPECT_EQ(local->acceptedEventCount(), 1u);
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(TelemetryClient, TrackingNeverWaitsForTheNetwork)
{
    server.stall("POST", "/v1/events");
    auto const telemetry = client(server.baseURL());
    telemetry->startAnalytics();
    telemetry->setAnalyticsEnabled(true);
    telemetry->track("First");
    telemetry->flush();
    ASSERT_TRUE(waitFor([&] { return server.arrivedCount() == 1; }));
    for (int index = 0; index < 1000; ++index)
        telemetry->track("Event");
    telemetry->sync();
    EXPECT_EQ(telemetry->acceptedEventCount(), 1001u);
    EXPECT_EQ(server.requestCount(), 0u);
    server.releaseStalls();
}

}}
