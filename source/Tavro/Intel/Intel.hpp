#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"

namespace platform::system {
class ScreenSaverMonitor;
class SleepMonitor;
class TelemetryClient;
}

namespace tavro {

class Analytics;
class Device;
class Diagnostics;

// The telemetry centre: configures the telemetry client, starts the services in
// order, writes the launch lines and logs sleep, wake and screen changes for the
// rest of the run. Its system report describes the machine in seven lines.
// `start` runs on the main thread; `report` from any thread, also at once.
class IntelCenter : public std::enable_shared_from_this<IntelCenter> {
public:
    struct Parts {
        std::shared_ptr<Device> device;
        std::shared_ptr<platform::system::TelemetryClient> client;
        std::shared_ptr<Analytics> analytics;
        std::shared_ptr<platform::foundation::NotificationCenter> workspaceCenter;
        std::shared_ptr<platform::foundation::NotificationCenter> defaultCenter;
        std::shared_ptr<Diagnostics> diagnostics;
        // Where the client sends; the build's endpoint when none (a test's loopback server).
        std::optional<std::string> endpoint;
    };

    static std::shared_ptr<IntelCenter> defaultInstance();
    // Over other parts (tests); a null part is the application's own.
    static std::shared_ptr<IntelCenter> make(Parts parts);
    ~IntelCenter();

    bool isStarted() const;
    void start();

    // "System: …", "CPU: …", "GPU: …", "Memory: …", "Storage: …", "Display: …",
    // "Power: …": joined by "\n" for true, by ", " otherwise. A fact that cannot be
    // read is logged at error level and shown as "…".
    std::string report(std::optional<bool> multiline = std::nullopt) const;

    std::string systemSummary() const;
    std::string cpuSummary() const;
    std::string gpuSummary() const;
    std::string memorySummary() const;
    std::string storageSummary() const;
    std::string displaySummary() const;
    std::string powerSummary() const;

private:
    explicit IntelCenter(Parts parts);

    Parts m_parts;
    mutable std::mutex m_mutex;
    bool m_isStarted = false;
    // Kept for the life of the centre (the process, for the default one).
    std::vector<platform::foundation::NotificationCenter::Token> m_workspaceObservations;
    platform::foundation::NotificationCenter::Token m_screenObservation;
    std::unique_ptr<platform::system::SleepMonitor> m_sleepMonitor;
    std::unique_ptr<platform::system::ScreenSaverMonitor> m_screenSaverMonitor;
};

}
