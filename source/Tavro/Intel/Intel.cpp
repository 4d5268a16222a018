#include "Tavro/Intel/Intel.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"

#include "Internal/Extension/Path.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/System/ScreenSaverMonitor.hpp"
#include "Platform/System/SleepMonitor.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Platform/System/Workspace.hpp"
#include "Shared/AppURL.hpp"
#include "Shared/Build.hpp"
#include "Shared/Defaults.hpp"
#include "Shared/MainBundle.hpp"
#include "Shared/Version.hpp"
#include "Tavro/Intel/Intel.Analytics.hpp"
#include "Tavro/Intel/Intel.Device.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"

#include <charconv>
#include <functional>

namespace tavro {

namespace {

constexpr const char* placeholder = "\u2026";

// One decimal in the C locale's form, whatever the user's locale.
std::string oneDecimal(double value)
{
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

std::string percent(double fraction)
{
    return oneDecimal(fraction * 100) + "%";
}

// The fact, or "…" after one error line made of `failure` and the error's text.
std::string fact(const char* failure, const std::function<std::string()>& read)
{
    try {
        return read();
    } catch (const std::exception& error) {
        std::string const text = dynamic_cast<const sturdel::Error*>(&error) ? static_cast<const sturdel::Error&>(error).description()
                                                                              : error.what();
        internal::Logger::defaultInstance()->logError([&] { return std::string(failure) + text; });
        return placeholder;
    }
}

// `empty`: the text of a list read without error that holds nothing.
template<typename Record>
std::string joined(const char* failure, const std::function<std::vector<Record>()>& read, const char* empty = placeholder)
{
    std::vector<Record> records;
    try {
        records = read();
    } catch (const std::exception& error) {
        std::string const text = dynamic_cast<const sturdel::Error*>(&error) ? static_cast<const sturdel::Error&>(error).description()
                                                                              : error.what();
        internal::Logger::defaultInstance()->logError([&] { return std::string(failure) + text; });
        return placeholder;
    }
    if (records.empty())
        return empty;
    std::string text;
    for (auto const& record : records) {
        if (!text.empty())
            text += ", ";
        text += record.description();
    }
    return text;
}

// The version's numbers alone ("2.6.1"): the launch line leaves out the
// pre-release and the build counter.
std::string dottedText(const platform::foundation::SemanticVersion& version)
{
    std::string text = std::to_string(version.major);
    for (auto const& component : { version.minor, version.patch }) {
        if (component)
            text += "." + std::to_string(*component);
    }
    return text;
}

std::filesystem::path executableFolder()
{
    std::error_code error;
    auto const program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}

IntelCenter::IntelCenter(Parts parts)
    : m_parts(std::move(parts))
{
    if (!m_parts.device)
        m_parts.device = Device::shared();
    if (!m_parts.client)
        m_parts.client = platform::system::TelemetryClient::shared();
    if (!m_parts.analytics)
        m_parts.analytics = Analytics::defaultInstance();
    if (!m_parts.workspaceCenter)
        m_parts.workspaceCenter = platform::system::workspaceNotificationCenter();
    if (!m_parts.defaultCenter)
        m_parts.defaultCenter = platform::foundation::NotificationCenter::defaultInstance();
    if (!m_parts.diagnostics)
        m_parts.diagnostics = Diagnostics::defaultInstance();
}

IntelCenter::~IntelCenter()
{
    for (auto const& token : m_workspaceObservations)
        m_parts.workspaceCenter->removeObserver(token);
    if (m_screenObservation)
        m_parts.defaultCenter->removeObserver(m_screenObservation);
}

std::shared_ptr<IntelCenter> IntelCenter::defaultInstance()
{
    static auto const center = make({});
    return center;
}

std::shared_ptr<IntelCenter> IntelCenter::make(Parts parts)
{
    return std::shared_ptr<IntelCenter>(new IntelCenter(std::move(parts)));
}

bool IntelCenter::isStarted() const
{
    std::lock_guard guard(m_mutex);
    return m_isStarted;
}

void IntelCenter::start()
{
    if (isStarted())
        return;

    // The client first: every other use of it depends on its configuration.
    auto const version = shared::Build::version();
    platform::system::TelemetryClient::Options options;
    options.folder = shared::AppURL::log().parent_path();
    options.endpoint = m_parts.endpoint.value_or(platform::system::TelemetryClient::defaultEndpoint());
    options.appVersion = shared::shortVersionString(*shared::mainBundle()).value_or("");
    m_parts.client->configure(shared::TelemetrySettings::appSecret, options);

    m_parts.diagnostics->start(m_parts.client);
    m_parts.analytics->start();
    Intercom::defaultInstance()->start();

    auto const logger = [] { return internal::Logger::defaultInstance(); };
    for (auto const name : { platform::system::workspaceWillSleepNotification, platform::system::workspaceDidWakeNotification,
             platform::system::workspaceScreensDidSleepNotification, platform::system::workspaceScreensDidWakeNotification }) {
        auto token = m_parts.workspaceCenter->addObserver(std::string(name), {}, nullptr,
            [logger](const platform::foundation::Notification& notification) {
                logger()->logInfo([&] { return "Received " + notification.name + " notification."; });
            });
        m_workspaceObservations.push_back(std::move(token));
    }
    // The machine's sleep and wake reach the workspace center through logind, the
    // screens' through the X screen saver.
    m_sleepMonitor = platform::system::SleepMonitor::make(std::nullopt, m_parts.workspaceCenter);
    m_screenSaverMonitor = platform::system::ScreenSaverMonitor::make(std::nullopt, m_parts.workspaceCenter);

    std::weak_ptr<IntelCenter> weak = shared_from_this();
    auto screens = m_parts.defaultCenter->addObserver(std::string(vistrel::didChangeVisibleScreenParametersNotification), {},
        nullptr, [weak, logger](const platform::foundation::Notification&) {
            auto const center = weak.lock();
            if (!center)
                return;
            // The summary is read when the line is built, after the screens changed.
            logger()->logInfo([&] {
                return "Received " + std::string(vistrel::didChangeVisibleScreenParametersNotification)
                    + " notification, displays: " + center->displaySummary();
            });
        });
    m_screenObservation = std::move(screens);

    auto const distribution = shared::Build::description(shared::Build::distribution());
    logger()->logInfo([&] {
        return "Application v" + (version ? dottedText(*version) : std::string("MISSING")) + " with " + distribution
            + " distribution finished launching.";
    });
    logger()->logInfo([&] { return "Application location: " + internal::abbreviatedPath(executableFolder()); });
    // One line: every line of the log carries its time and level.
    logger()->logInfo([&] { return "System summary: " + report(false); });

    std::lock_guard guard(m_mutex);
    m_isStarted = true;
}

std::string IntelCenter::report(std::optional<bool> multiline) const
{
    // Read one after the other, so that the error lines of failed facts come in order.
    std::string const separator = multiline.value_or(false) ? "\n" : ", ";
    std::string text = "System: " + systemSummary();
    text += separator + "CPU: " + cpuSummary();
    text += separator + "GPU: " + gpuSummary();
    text += separator + "Memory: " + memorySummary();
    text += separator + "Storage: " + storageSummary();
    text += separator + "Display: " + displaySummary();
    text += separator + "Power: " + powerSummary();
    return text;
}

std::string IntelCenter::systemSummary() const
{
    auto const& system = m_parts.device->system;
    return system.model() + " " + system.version();
}

std::string IntelCenter::cpuSummary() const
{
    auto const& cpu = m_parts.device->cpu;
    std::string text = fact("Failed getting CPU name with error: ", [&] { return cpu.name(); });
    text += ", " + fact("Failed getting task CPU usage stats with error: ", [&] { return percent(cpu.taskUsage()); });
    text += " (task), " + fact("Failed getting host CPU usage stats with error: ", [&] { return percent(cpu.hostUsage()); });
    return text + " (host)";
}

std::string IntelCenter::gpuSummary() const
{
    return joined<Device::GPU::Device>("Failed getting GPU devices with error: ", [&] { return m_parts.device->gpu.devices(); });
}

std::string IntelCenter::memorySummary() const
{
    auto const& memory = m_parts.device->memory;
    constexpr double megabyte = 1 << 20;
    constexpr double gigabyte = 1 << 30;
    std::string text = fact("Failed getting task memory usage stats with error: ", [&] { return oneDecimal(memory.taskUsage() / megabyte); });
    text += " MB (task), "
        + fact("Failed getting free host memory usage stats with error: ", [&] { return oneDecimal(memory.hostFree() / gigabyte); });
    return text + " GB (free), " + oneDecimal(memory.hostTotal() / gigabyte) + " GB (total)";
}

std::string IntelCenter::storageSummary() const
{
    auto const& storage = m_parts.device->storage;
    constexpr double terabyte = 1e12;
    std::string text = fact("Failed getting free host storage stats with error: ", [&] { return oneDecimal(storage.hostFree() / terabyte); });
    text += " TB (free), "
        + fact("Failed getting total host storage stats with error: ", [&] { return oneDecimal(storage.hostTotal() / terabyte); });
    return text + " TB (total)";
}

std::string IntelCenter::displaySummary() const
{
    return joined<Device::Display::Device>("Failed getting display devices with error: ", [&] { return m_parts.device->display.devices(); });
}

std::string IntelCenter::powerSummary() const
{
    // No battery and no UPS is a fact of its own, not a fact that could not be read.
    return joined<Device::Power::Device>("Failed getting power devices with error: ", [&] { return m_parts.device->power.devices(); }, "none");
}

}
