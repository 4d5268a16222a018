#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {
class TelemetryClient;
}

namespace tavro {

// A typed string key: equal and hashed by its raw value alone.
struct StringRepresentable {
    std::string rawValue;

    StringRepresentable() = default;
    explicit StringRepresentable(std::string value)
        : rawValue(std::move(value))
    {
    }

    friend bool operator==(const StringRepresentable& a, const StringRepresentable& b) { return a.rawValue == b.rawValue; }
    friend auto operator<=>(const StringRepresentable& a, const StringRepresentable& b) { return a.rawValue <=> b.rawValue; }
};

// Usage events, handed to the telemetry client, which sends them only while its
// analytics service is started and enabled. Main thread (the launch and the
// feedback panel), though nothing here depends on it.
class Analytics {
public:
    struct EventName : StringRepresentable {
        using StringRepresentable::StringRepresentable;
        static const EventName announcementFeedbackDisplay;
        static const EventName announcementFeedbackRespond;
    };

    struct EventParameter : StringRepresentable {
        using StringRepresentable::StringRepresentable;
        static const EventParameter response;
    };

    struct Event {
        EventName name;
        std::optional<std::map<EventParameter, std::string>> parameters;

        // `Analytics::defaultInstance()->track(*this)`.
        void track() const;

        struct Announcement {
            struct Feedback {
                enum class Response { askLater, happy, happyRate, happyNoRate, unhappy, unhappyFeedback, unhappyNoFeedback };

                // The panel appeared; built once.
                static const Event& display();
                // The user answered.
                static Event respond(Response response);
            };
        };
    };

    // Over `client`, else the shared telemetry client.
    static std::shared_ptr<Analytics> make(std::shared_ptr<platform::system::TelemetryClient> client = nullptr);
    static std::shared_ptr<Analytics> defaultInstance();
    // Replaces the default instance (tests); nullptr restores a fresh one on next use.
    static void setDefaultInstance(std::shared_ptr<Analytics> analytics);

    bool isStarted() const;
    // Once: starts the client's analytics service, enabled by the user's choice
    // "General.ShareCrashAndUsageData" as it is now (read again only at the next launch).
    void start();
    void track(const Event& event);

private:
    explicit Analytics(std::shared_ptr<platform::system::TelemetryClient> client);
    std::shared_ptr<platform::system::TelemetryClient> client() const;

    std::shared_ptr<platform::system::TelemetryClient> m_client;
    mutable std::mutex m_mutex;
    bool m_isStarted = false;
};

std::string_view rawValue(Analytics::Event::Announcement::Feedback::Response response);
// Exact, case-sensitive match of one of the seven raw values.
std::optional<Analytics::Event::Announcement::Feedback::Response> responseFromRawValue(std::string_view rawValue);

inline const Analytics::EventName Analytics::EventName::announcementFeedbackDisplay { "Announcement.Feedback.Display" };
inline const Analytics::EventName Analytics::EventName::announcementFeedbackRespond { "Announcement.Feedback.Respond" };
inline const Analytics::EventParameter Analytics::EventParameter::response { "Response" };

}

template<>
struct std::hash<tavro::Analytics::EventName> {
    std::size_t operator()(const tavro::Analytics::EventName& name) const noexcept { return std::hash<std::string>()(name.rawValue); }
};

template<>
struct std::hash<tavro::Analytics::EventParameter> {
    std::size_t operator()(const tavro::Analytics::EventParameter& parameter) const noexcept
    {
        return std::hash<std::string>()(parameter.rawValue);
    }
};
