#include "Tavro/Intel/Intel.Analytics.hpp"

#include "../Application/PreferencesTestSupport.hpp"
#include "Platform/Network/JSON.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <chrono>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Feedback = tavro::Analytics::Event::Announcement::Feedback;
using Response = Feedback::Response;

class Analytics : public tavro::test::PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        support::EventLoop::application();
        support::FakeReply reply;
        reply.body = "{}";
        server.route("POST", "/v1/events", reply);
        client = platform::system::TelemetryClient::make({ telemetryFolder.path(), server.baseURL(), "9.9.9", false });
        client->configure("app-secret");
        tavro::Analytics::setDefaultInstance(tavro::Analytics::make(client));
    }

    void TearDown() override
    {
        tavro::Analytics::setDefaultInstance(nullptr);
        PreferencesTest::TearDown();
    }

    support::TemporaryDirectory telemetryFolder;
    support::FakeHTTPServer server;
    std::shared_ptr<platform::system::TelemetryClient> client;
};

TEST_F(Analytics, FeedbackEventsReachTheEndpoint)
{
    auto const analytics = tavro::Analytics::defaultInstance();
    EXPECT_FALSE(analytics->isStarted());
    analytics->start();
    EXPECT_TRUE(analytics->isStarted());
    Feedback::respond(Response::happyNoRate).track();
    Feedback::display().track();
    client->flush();
    ASSERT_TRUE(support::pumpUntil([&] { return server.requestCount() == 1; }, 60s));
    auto const body = platform::network::json::parse(server.requests().at(0).body);
    auto const& events = body["events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["name"], "Announcement.Feedback.Respond");
    EXPECT_EQ(events[0]["properties"], (platform::network::JSON { { "Response", "Happy.Ignore" } }));
    EXPECT_EQ(events[1]["name"], "Announcement.Feedback.Display");
    EXPECT_FALSE(events[1].contains("properties"));
}

TEST_F(Analytics, ChoiceAtStartDecidesForTheWholeRun)
{
    tavro::Preferences::general().shareCrashAndUsageData->set(false);
    auto const analytics = tavro::Analytics::defaultInstance();
    analytics->start();
    // Switching it on later changes nothing until the next launch.
    tavro::Preferences::general().shareCrashAndUsageData->set(true);
    analytics->start();
    Feedback::display().track();
    Feedback::respond(Response::happy).track();
    client->flush();
    client->sync();
    EXPECT_EQ(client->acceptedEventCount(), 0u);
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(Analytics, EventsAndTheirNames)
{
    EXPECT_EQ(Feedback::display().name.rawValue, "Announcement.Feedback.Display");
    EXPECT_EQ(Feedback::display().parameters, std::nullopt);
    EXPECT_EQ(&Feedback::display(), &Feedback::display());
    auto const respond = Feedback::respond(Response::unhappy);
    EXPECT_EQ(respond.name, tavro::Analytics::EventName::announcementFeedbackRespond);
    ASSERT_TRUE(respond.parameters);
    EXPECT_EQ(respond.parameters->at(tavro::Analytics::EventParameter::response), "Unhappy");
    EXPECT_EQ(tavro::Analytics::EventParameter("Response"), tavro::Analytics::EventParameter::response);
    EXPECT_EQ(std::hash<tavro::Analytics::EventName>()(tavro::Analytics::EventName("Announcement.Feedback.Display")),
        std::hash<tavro::Analytics::EventName>()(tavro::Analytics::EventName::announcementFeedbackDisplay));
}

TEST_F(Analytics, ResponsesAndTheirRawValues)
{
    struct Case {
        Response response;
        const char* text;
    };
    Case const cases[] = {
        { Response::askLater, "Ignore" },
        { Response::happy, "Happy" },
        { Response::happyRate, "Happy.Rate" },
        { Response::happyNoRate, "Happy.Ignore" },
        { Response::unhappy, "Unhappy" },
        { Response::unhappyFeedback, "Unhappy.Feedback" },
        { Response::unhappyNoFeedback, "Unhappy.Ignore" },
    };
    for (auto const& entry : cases) {
        EXPECT_EQ(tavro::rawValue(entry.response), entry.text);
        EXPECT_EQ(tavro::responseFromRawValue(entry.text), entry.response);
    }
    EXPECT_EQ(tavro::responseFromRawValue("happy"), std::nullopt);
    EXPECT_EQ(tavro::responseFromRawValue("HAPPY.IGNORE"), std::nullopt);
    EXPECT_EQ(tavro::responseFromRawValue(""), std::nullopt);
}

}}
