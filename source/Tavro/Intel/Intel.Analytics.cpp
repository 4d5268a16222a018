#include "Tavro/Intel/Intel.Analytics.hpp"

#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <atomic>

namespace tavro {

using Response = Analytics::Event::Announcement::Feedback::Response;

namespace {

struct ResponseText {
    Response response;
    std::string_view text;
};

constexpr ResponseText responses[] = {
    { Response::askLater, "Ignore" },
    { Response::happy, "Happy" },
    { Response::happyRate, "Happy.Rate" },
    { Response::happyNoRate, "Happy.Ignore" },
    { Response::unhappy, "Unhappy" },
    { Response::unhappyFeedback, "Unhappy.Feedback" },
    { Response::unhappyNoFeedback, "Unhappy.Ignore" },
};

std::atomic<std::shared_ptr<Analytics>>& defaultSlot()
{
    static std::atomic<std::shared_ptr<Analytics>> slot;
    return slot;
}

}

std::string_view rawValue(Response response)
{
    for (auto const& entry : responses) {
        if (entry.response == response)
            return entry.text;
    }
    return {};
}

std::optional<Response> responseFromRawValue(std::string_view text)
{
    for (auto const& entry : responses) {
        if (entry.text == text)
            return entry.response;
    }
    return std::nullopt;
}

void Analytics::Event::track() const
{
    Analytics::defaultInstance()->track(*this);
}

const Analytics::Event& Analytics::Event::Announcement::Feedback::display()
{
    static Event const event { EventName::announcementFeedbackDisplay, std::nullopt };
    return event;
}

Analytics::Event Analytics::Event::Announcement::Feedback::respond(Response response)
{
    return Event { EventName::announcementFeedbackRespond,
        std::map<EventParameter, std::string> { { EventParameter::response, std::string(rawValue(response)) } } };
}

Analytics::Analytics(std::shared_ptr<platform::system::TelemetryClient> client)
    : m_client(std::move(client))
{
}

std::shared_ptr<Analytics> Analytics::make(std::shared_ptr<platform::system::TelemetryClient> client)
{
    return std::shared_ptr<Analytics>(new Analytics(std::move(client)));
}

std::shared_ptr<Analytics> Analytics::defaultInstance()
{
    auto& slot = defaultSlot();
    if (auto current = slot.load())
        return current;
    static std::mutex creation;
    std::lock_guard guard(creation);
    if (auto current = slot.load())
        return current;
    auto made = make();
    slot.store(made);
    return made;
}

void Analytics::setDefaultInstance(std::shared_ptr<Analytics> analytics)
{
    defaultSlot().store(std::move(analytics));
}

std::shared_ptr<platform::system::TelemetryClient> Analytics::client() const
{
    return m_client ? m_client : platform::system::TelemetryClient::shared();
}

bool Analytics::isStarted() const
{
    std::lock_guard guard(m_mutex);
    return m_isStarted;
}

void Analytics::start()
{
    {
        std::lock_guard guard(m_mutex);
        if (m_isStarted)
            return;
        m_isStarted = true;
    }
    auto const telemetry = client();
    telemetry->startAnalytics();
    telemetry->setAnalyticsEnabled(Preferences::general().shareCrashAndUsageData->get());
}

void Analytics::track(const Event& event)
{
    std::optional<std::map<std::string, std::string>> properties;
    if (event.parameters) {
        properties.emplace();
        for (auto const& [parameter, value] : *event.parameters)
            properties->emplace(parameter.rawValue, value);
    }
    client()->track(event.name.rawValue, std::move(properties));
}

}
