#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {
class SerialQueue;
}

namespace platform::system {

// The application's own analytics and crash-report client. Nothing leaves the
// machine without an endpoint (set by the build, `TAVRO_TELEMETRY_ENDPOINT`, empty by
// default): events only while the analytics service is started and enabled, crash
// reports only after the user (or a stored choice) confirmed them.
//
// Every call returns at once; the work, the crash delegate and the confirmation
// handler run on the client's serial queue "Telemetry". Calls before `configure` do
// nothing.
class TelemetryClient : public std::enable_shared_from_this<TelemetryClient> {
public:
    struct Options {
        // Holds "Pending" and "Confirmed" crash reports.
        std::filesystem::path folder;
        // "https://host/base"; empty sends nothing.
        std::string endpoint;
        std::string appVersion;
        // Whether `startCrashes` installs the signal and terminate handlers.
        bool installHandlers = true;
    };

    enum class UserConfirmation { dontSend = 0, sendOnce = 1, alwaysSend = 2 };

    struct Attachment {
        std::string fileName;
        std::string contentType;
        std::string data;
        // UTF-8 text, "text/plain".
        static Attachment text(std::string text, std::string fileName);
    };

    // A crash report as the application sees it.
    struct ErrorReport {
        std::string id;
        std::string appVersion;
        std::int64_t crashTimeMs = 0;
        int signal = 0;
        std::string exceptionType;
        std::string exceptionMessage;
    };

    using CrashDelegate = std::function<std::vector<Attachment>(const ErrorReport&)>;
    // Called with the pending reports; true when the application asks the user
    // (and calls `confirm` later, or from inside the handler).
    using UserConfirmationHandler = std::function<bool(const std::vector<ErrorReport>&)>;

    // The build's endpoint; nothing the user has can change it.
    static std::string defaultEndpoint();

    static std::shared_ptr<TelemetryClient> shared();
    static std::shared_ptr<TelemetryClient> make(Options options);
    ~TelemetryClient();

    void configure(std::string secret);
    // The shared client takes its options here.
    void configure(std::string secret, Options options);

    void startAnalytics();
    void setAnalyticsEnabled(bool enabled);
    void track(std::string name, std::optional<std::map<std::string, std::string>> properties = std::nullopt);
    // Sends the queued events now.
    void flush();
    // Events taken while started and enabled.
    std::size_t acceptedEventCount() const { return m_accepted.load(); }

    void startCrashes();
    void setCrashDelegate(CrashDelegate delegate);
    void setUserConfirmationHandler(UserConfirmationHandler handler);
    void confirm(UserConfirmation confirmation);

    // Runs `block` on the client's queue after everything queued before (tests).
    void sync(const std::function<void()>& block = [] { });

    const std::shared_ptr<platform::foundation::SerialQueue>& queue() const { return m_queue; }

private:
    struct State;
    explicit TelemetryClient(Options options);

    // On the queue.
    void sendEvents();
    void processPendingReports();
    void applyConfirmation(UserConfirmation confirmation);
    void uploadConfirmed();

    const std::shared_ptr<platform::foundation::SerialQueue> m_queue;
    std::atomic<bool> m_configured { false };
    std::atomic<std::size_t> m_accepted { 0 };
    // Touched on the queue only.
    std::unique_ptr<State> m_state;
};

}
