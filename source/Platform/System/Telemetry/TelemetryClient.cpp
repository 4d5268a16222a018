#include "Platform/System/Telemetry/TelemetryClient.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Network/HttpClient.hpp"
#include "Platform/System/Telemetry/CrashHandler.hpp"
#include "Platform/System/Telemetry/CrashReport.pb-c.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>

#include <time.h>

namespace platform::system {

// Named, not anonymous: TelemetryClient::State queues them.
namespace detail {

struct TelemetryEvent {
    std::string name;
    std::optional<std::map<std::string, std::string>> properties;
    std::string time;
};

}

namespace {

constexpr std::size_t maximumQueuedEvents = 1000;
constexpr std::size_t keptConfirmedReports = 10;
constexpr auto batchDelay = std::chrono::seconds(1);

std::string isoTime(std::chrono::system_clock::time_point time)
{
    auto const milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    std::time_t const seconds = static_cast<std::time_t>(milliseconds / 1000);
    struct tm parts {};
    ::gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(milliseconds % 1000));
    return text;
}

std::optional<std::string> readFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

std::vector<std::filesystem::path> reportFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".crash")
            files.push_back(entry.path());
    }
    // "<crash_time_ms>-<pid>": oldest first when the times have as many digits.
    std::sort(files.begin(), files.end());
    return files;
}

using Report = std::unique_ptr<Telemetry__CrashReport, void (*)(Telemetry__CrashReport*)>;

Report unpack(const std::string& bytes)
{
    auto* message = telemetry__crash_report__unpack(nullptr, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return Report(message, [](Telemetry__CrashReport* report) {
        if (report)
            telemetry__crash_report__free_unpacked(report, nullptr);
    });
}

TelemetryClient::ErrorReport errorReport(const Telemetry__CrashReport& report)
{
    return TelemetryClient::ErrorReport {
        report.id ? report.id : "",
        report.app_version ? report.app_version : "",
        report.crash_time_ms,
        report.signal,
        report.exception_type ? report.exception_type : "",
        report.exception_message ? report.exception_message : "",
    };
}

}

struct TelemetryClient::State {
    Options options;
    std::string secret;
    bool analyticsStarted = false;
    bool analyticsEnabled = false;
    std::deque<detail::TelemetryEvent> events;
    bool sendScheduled = false;
    bool sending = false;
    bool crashesStarted = false;
    CrashDelegate delegate;
    UserConfirmationHandler confirmationHandler;
    // The reports handed to the handler, waiting for `confirm`.
    std::vector<std::filesystem::path> awaiting;
    std::vector<std::string> uploading;

    std::filesystem::path pending() const { return options.folder / "Pending"; }
    std::filesystem::path confirmed() const { return options.folder / "Confirmed"; }
    std::filesystem::path alwaysSendMarker() const { return options.folder / "AlwaysSend"; }
};

TelemetryClient::Attachment TelemetryClient::Attachment::text(std::string text, std::string fileName)
{
    return Attachment { std::move(fileName), "text/plain", std::move(text) };
}

std::string TelemetryClient::defaultEndpoint()
{
    return TAVRO_TELEMETRY_ENDPOINT;
}

std::shared_ptr<TelemetryClient> TelemetryClient::shared()
{
    static auto const client = make(Options { {}, defaultEndpoint(), {}, true });
    return client;
}

std::shared_ptr<TelemetryClient> TelemetryClient::make(Options options)
{
    return std::shared_ptr<TelemetryClient>(new TelemetryClient(std::move(options)));
}

TelemetryClient::TelemetryClient(Options options)
    : m_queue(platform::foundation::SerialQueue::make("Telemetry"))
    , m_state(std::make_unique<State>())
{
    m_state->options = std::move(options);
}

TelemetryClient::~TelemetryClient() = default;

void TelemetryClient::configure(std::string secret)
{
    m_queue->async([this, self = shared_from_this(), secret = std::move(secret)] { m_state->secret = secret; });
    m_configured = true;
}

void TelemetryClient::configure(std::string secret, Options options)
{
    m_queue->async([this, self = shared_from_this(), secret = std::move(secret), options = std::move(options)] {
        m_state->secret = secret;
        m_state->options = options;
    });
    m_configured = true;
}

void TelemetryClient::sync(const std::function<void()>& block)
{
    m_queue->sync(block);
}

// MARK: Analytics

void TelemetryClient::startAnalytics()
{
    if (!m_configured)
        return;
    m_queue->async([this, self = shared_from_this()] { m_state->analyticsStarted = true; });
}

void TelemetryClient::setAnalyticsEnabled(bool enabled)
{
    if (!m_configured)
        return;
    m_queue->async([this, self = shared_from_this(), enabled] { m_state->analyticsEnabled = enabled; });
}

void TelemetryClient::track(std::string name, std::optional<std::map<std::string, std::string>> properties)
{
    if (!m_configured)
        return;
    detail::TelemetryEvent event { std::move(name), std::move(properties), isoTime(std::chrono::system_clock::now()) };
    m_queue->async([this, self = shared_from_this(), event = std::move(event)]() mutable {
        auto& state = *m_state;
        if (!state.analyticsStarted || !state.analyticsEnabled)
            return;
        ++m_accepted;
        if (state.options.endpoint.empty())
            return;
        state.events.push_back(std::move(event));
        while (state.events.size() > maximumQueuedEvents)
            state.events.pop_front();
        if (!state.sendScheduled) {
            state.sendScheduled = true;
            std::weak_ptr<TelemetryClient> weak = self;
            m_queue->asyncAfter(batchDelay, [weak] {
                if (auto client = weak.lock()) {
                    client->m_state->sendScheduled = false;
                    client->sendEvents();
                }
            });
        }
    });
}

void TelemetryClient::flush()
{
    m_queue->async([this, self = shared_from_this()] { sendEvents(); });
}

void TelemetryClient::sendEvents()
{
    auto& state = *m_state;
    if (state.sending || state.events.empty() || state.options.endpoint.empty())
        return;
    platform::network::JSON list = platform::network::JSON::array();
    for (auto const& event : state.events) {
        platform::network::JSON entry = { { "name", event.name } };
        // An event without properties has no "properties" key at all.
        if (event.properties) {
            platform::network::JSON properties = platform::network::JSON::object();
            for (auto const& [key, value] : *event.properties)
                properties[key] = value;
            entry["properties"] = properties;
        }
        entry["time"] = event.time;
        entry["appVersion"] = state.options.appVersion;
        list.push_back(std::move(entry));
    }
    auto const count = state.events.size();
    state.sending = true;
    auto request = platform::network::HttpClient::shared().request(platform::network::Method::post,
        state.options.endpoint + "/v1/events", platform::network::JSON { { "events", list } },
        platform::network::ParameterEncoding::json, { { "App-Secret", state.secret } });
    std::weak_ptr<TelemetryClient> weak = shared_from_this();
    auto queue = m_queue;
    request->response([queue](std::function<void()> block) { queue->async(std::move(block)); },
        [weak, count](const platform::network::HttpResponse& response) {
            auto client = weak.lock();
            if (!client)
                return;
            auto& state = *client->m_state;
            state.sending = false;
            if (response.error || response.status < 200 || response.status >= 300)
                return; // Kept for the next attempt.
            // Events queued past the cap while sending may have pushed some out already.
            state.events.erase(state.events.begin(), state.events.begin() + static_cast<std::ptrdiff_t>(std::min(count, state.events.size())));
            if (!state.events.empty())
                client->sendEvents();
        });
}

// MARK: Crashes

void TelemetryClient::setCrashDelegate(CrashDelegate delegate)
{
    m_queue->async([this, self = shared_from_this(), delegate = std::move(delegate)] { m_state->delegate = delegate; });
}

void TelemetryClient::setUserConfirmationHandler(UserConfirmationHandler handler)
{
    m_queue->async([this, self = shared_from_this(), handler = std::move(handler)] { m_state->confirmationHandler = handler; });
}

void TelemetryClient::startCrashes()
{
    if (!m_configured)
        return;
    m_queue->async([this, self = shared_from_this()] {
        auto& state = *m_state;
        if (state.crashesStarted || state.options.folder.empty())
            return;
        state.crashesStarted = true;
        std::error_code error;
        std::filesystem::create_directories(state.pending(), error);
        std::filesystem::create_directories(state.confirmed(), error);
        std::filesystem::permissions(state.options.folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
        if (state.options.installHandlers)
            crash::install(state.pending(), state.options.appVersion);
        uploadConfirmed();
        processPendingReports();
    });
}

void TelemetryClient::processPendingReports()
{
    auto& state = *m_state;
    std::vector<ErrorReport> reports;
    state.awaiting.clear();
    for (auto const& file : reportFiles(state.pending())) {
        auto const bytes = readFile(file);
        auto const report = bytes ? unpack(*bytes) : Report(nullptr, [](Telemetry__CrashReport*) { });
        if (!report) {
            platform::foundation::systemLog("Removing the crash report " + file.filename().string() + ", which cannot be read.");
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            continue;
        }
        reports.push_back(errorReport(*report));
        state.awaiting.push_back(file);
    }
    if (reports.empty())
        return;
    bool const asking = state.confirmationHandler && state.confirmationHandler(reports);
    if (asking)
        return;
    std::error_code error;
    if (std::filesystem::exists(state.alwaysSendMarker(), error))
        applyConfirmation(UserConfirmation::sendOnce);
}

void TelemetryClient::confirm(UserConfirmation confirmation)
{
    // Queued: called from inside the handler, it acts after the handler returns.
    m_queue->async([this, self = shared_from_this(), confirmation] { applyConfirmation(confirmation); });
}

void TelemetryClient::applyConfirmation(UserConfirmation confirmation)
{
    auto& state = *m_state;
    auto const files = std::move(state.awaiting);
    state.awaiting.clear();
    std::error_code error;
    if (confirmation == UserConfirmation::alwaysSend) {
        std::ofstream(state.alwaysSendMarker()) << "1\n";
    }
    for (auto const& file : files) {
        if (confirmation == UserConfirmation::dontSend) {
            std::filesystem::remove(file, error);
            continue;
        }
        auto const bytes = readFile(file);
        auto const report = bytes ? unpack(*bytes) : Report(nullptr, [](Telemetry__CrashReport*) { });
        if (!report) {
            std::filesystem::remove(file, error);
            continue;
        }
        auto attachments = state.delegate ? state.delegate(errorReport(*report)) : std::vector<Attachment>();
        std::vector<Telemetry__CrashReport__Attachment> added(attachments.size());
        std::vector<Telemetry__CrashReport__Attachment*> pointers;
        for (std::size_t index = 0; index < report->n_attachments; ++index)
            pointers.push_back(report->attachments[index]);
        for (std::size_t index = 0; index < attachments.size(); ++index) {
            auto& attachment = attachments[index];
            if (attachment.contentType.starts_with("text/"))
                attachment.data = crash::abbreviatingHome(std::move(attachment.data));
            telemetry__crash_report__attachment__init(&added[index]);
            added[index].file_name = attachment.fileName.data();
            added[index].content_type = attachment.contentType.data();
            added[index].data.data = reinterpret_cast<std::uint8_t*>(attachment.data.data());
            added[index].data.len = attachment.data.size();
            pointers.push_back(&added[index]);
        }
        // Packed with the attachments borrowed from here, then the unpacked
        // message's own list is put back before it is freed.
        auto* const ownAttachments = report->attachments;
        auto const ownCount = report->n_attachments;
        report->attachments = pointers.data();
        report->n_attachments = pointers.size();
        std::vector<std::uint8_t> packed(telemetry__crash_report__get_packed_size(report.get()));
        telemetry__crash_report__pack(report.get(), packed.data());
        report->attachments = ownAttachments;
        report->n_attachments = ownCount;

        std::string failure;
        if (platform::foundation::AtomicFile::write(state.confirmed() / file.filename(), packed, failure))
            std::filesystem::remove(file, error);
    }
    uploadConfirmed();
}

void TelemetryClient::uploadConfirmed()
{
    auto& state = *m_state;
    auto files = reportFiles(state.confirmed());
    std::error_code error;
    if (state.options.endpoint.empty()) {
        // Nowhere to send them: keep the newest few.
        while (files.size() > keptConfirmedReports) {
            std::filesystem::remove(files.front(), error);
            files.erase(files.begin());
        }
        return;
    }
    for (auto const& file : files) {
        auto const name = file.filename().string();
        if (std::find(state.uploading.begin(), state.uploading.end(), name) != state.uploading.end())
            continue;
        state.uploading.push_back(name);
        auto request = platform::network::HttpClient::shared().upload(file, state.options.endpoint + "/v1/crashes",
            platform::network::Method::post, { { "Content-Type", "application/x-protobuf" }, { "App-Secret", state.secret } });
        std::weak_ptr<TelemetryClient> weak = shared_from_this();
        auto queue = m_queue;
        request->response([queue](std::function<void()> block) { queue->async(std::move(block)); },
            [weak, file, name](const platform::network::HttpResponse& response) {
                auto client = weak.lock();
                if (!client)
                    return;
                auto& uploading = client->m_state->uploading;
                uploading.erase(std::remove(uploading.begin(), uploading.end(), name), uploading.end());
                // Kept for the next start unless the server took it.
                if (!response.error && response.status >= 200 && response.status < 300) {
                    std::error_code ignored;
                    std::filesystem::remove(file, ignored);
                }
            });
    }
}

}
