#pragma once

#include "Platform/Network/JSON.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Tavro/Intel/Intel.Analytics.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavro::test {

// While it lives, the default analytics is started over a telemetry client that posts to
// a local server, which keeps what arrives. Needs the test's own preferences (the
// sharing choice is read at the start).
class RecordedAnalytics {
public:
    // An event's name and its "Response", empty when it has none.
    using Event = std::pair<std::string, std::string>;

    RecordedAnalytics()
    {
        support::FakeReply reply;
        reply.body = "{}";
        server.route("POST", "/v1/events", reply);
        client = platform::system::TelemetryClient::make({ folder.path(), server.baseURL(), "9.9.9", false });
        client->configure("app-secret");
        Analytics::setDefaultInstance(Analytics::make(client));
        Analytics::defaultInstance()->start();
    }
    ~RecordedAnalytics() { Analytics::setDefaultInstance(nullptr); }
    RecordedAnalytics(const RecordedAnalytics&) = delete;
    RecordedAnalytics& operator=(const RecordedAnalytics&) = delete;

    // Everything tracked so far, in order, once `count` events arrived (or what arrived
    // when the hang guard gave up).
    std::vector<Event> events(std::size_t count)
    {
        client->flush();
        support::pumpUntil([&] { return arrived().size() >= count; }, std::chrono::seconds(60));
        return arrived();
    }

    support::TemporaryDirectory folder;
    support::FakeHTTPServer server;
    std::shared_ptr<platform::system::TelemetryClient> client;

private:
    std::vector<Event> arrived() const
    {
        std::vector<Event> found;
        for (auto const& request : server.requests()) {
            auto const body = platform::network::json::parse(request.body);
            for (auto const& event : body.at("events")) {
                std::string response;
                if (event.contains("properties") && event.at("properties").contains("Response"))
                    response = event.at("properties").at("Response").get<std::string>();
                found.emplace_back(event.at("name").get<std::string>(), response);
            }
        }
        return found;
    }
};

}
