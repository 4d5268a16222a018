#pragma once

#include "Avwrap/Log.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"

#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace platform::foundation {
class SerialQueue;
class UserDefaults;
}

namespace tavro {

// How many log lines a crash report carries, and what the log is cut back to.
inline constexpr std::size_t reportableLogLineCount = 2500;

// Crash-report hooks, the log file and the diagnostic data. Standard output and
// standard error (descriptors 1 and 2, so FFmpeg's output, raw writes and child
// processes too) go to std.log, which grows across runs: each run opens with
// "NEW SESSION!", and a launch that finds 5000 lines or more cuts the file to its
// last 2500, as does a running application once the file is past 8 MiB. `start`
// runs once on the main thread; the readers from any thread.
class Diagnostics : public std::enable_shared_from_this<Diagnostics> {
public:
    // The crash client's delegate: every report gets one attachment, `summary`.
    struct Delegatee {
        std::vector<platform::system::TelemetryClient::Attachment> attachments(const platform::system::TelemetryClient::ErrorReport&) const;
    };

    static std::shared_ptr<Diagnostics> defaultInstance();
    // One that leaves the standard streams alone when started (tests of its callers).
    static std::shared_ptr<Diagnostics> makeWithoutForwarding();

    const std::shared_ptr<Delegatee> delegatee = std::make_shared<Delegatee>();
    bool isStarted() const { return m_isStarted; }
    // The two streams once they write to the log; null before.
    std::FILE* stdoutStream() const { return m_stdoutStream; }
    std::FILE* stderrStream() const { return m_stderrStream; }

    // Crash reporting on `client` (the telemetry centre's), then log forwarding.
    void start(const std::shared_ptr<platform::system::TelemetryClient>& client);
    // How often a running application looks at the log's size.
    static constexpr std::chrono::nanoseconds logSizeCheckInterval = std::chrono::seconds(60);

    // Forwarding alone; false when the log cannot be opened (forwarding stays off).
    // The log's size is looked at every `sizeCheckInterval`.
    bool startLogForwarding(std::chrono::nanoseconds sizeCheckInterval = logSizeCheckInterval);

    // System report, settings and the last 2500 log lines, five line feeds apart.
    std::string summary() const;
    // The log's last `lines` lines (all without a count), line breaks as "\n", blank
    // at neither end; none without a readable log. Invalid UTF-8 shows as U+FFFD.
    // Without a count, `newestBytes` bounds what is read to the file's end: the whole
    // lines among its newest that many bytes.
    std::optional<std::string> summarizeLogs(std::optional<std::size_t> lines, std::optional<std::uintmax_t> newestBytes = std::nullopt) const;
    std::string summarizeSystem() const;
    std::optional<std::string> summarizePreferences() const;

    // Writes "App Settings.txt", "App Logs.txt" (the whole lines of the log's newest
    // 8 MiB) and "System Info.txt" into "Diagnostic Data" of the temporary folder
    // (0700, files 0600); the files written. Reads files: never on the main thread.
    std::vector<std::filesystem::path> exportData() const;
    // `exportData` on a background queue; `completion` gets the files on the main thread.
    void exportData(std::function<void(std::vector<std::filesystem::path>)> completion) const;

    // Cuts the log at `path` to its last 2500 lines when it holds 5000 or more; the
    // line count before, when it cut. Reads, cuts and writes the kept lines into a new
    // file beside it (the log's mode) without a lock, then takes the console's and both
    // streams' locks only to add what was written meanwhile, rename the new file over
    // the log and put it behind standard output and error where they wrote into the
    // log. Lines are counted on bytes, nothing is decoded. `afterRead` (a test's) runs
    // after the read, before the locks.
    static std::optional<std::size_t> trimLog(const std::filesystem::path& path, const std::function<void()>& afterRead = {});

    // The after-crash window, one while it lives (a singlet of "main"). Main thread.
    void showCrashWindow();

private:
    // `trimLog`, then its info line when it cut.
    static void trimAndTell(const std::filesystem::path& path);
    // From now on, every check interval: a log past `limit` bytes is trimmed.
    static void watchLogSize(const std::shared_ptr<platform::foundation::SerialQueue>& queue, const std::filesystem::path& path,
        std::uintmax_t limit, std::chrono::nanoseconds interval);

    bool m_isStarted = false;
    bool m_forwardsLogs = true;
    std::FILE* m_stdoutStream = nullptr;
    std::FILE* m_stderrStream = nullptr;
};

// The settings text of the application's stored settings; none without a bundle
// identifier.
std::optional<std::string> stringRepresentation(const platform::foundation::UserDefaults& defaults);
std::string stringFrom(const platform::foundation::PropertyList& value, int indent);
std::string stringFrom(const platform::foundation::PropertyList::Dictionary& dictionary, int indent = 0);
std::string stringFrom(const platform::foundation::PropertyList::Array& array, int indent);
// The one folder holding every file of the list; none for no list, an empty one, or
// files in different folders.
std::optional<std::filesystem::path> commonFolder(const std::vector<std::filesystem::path>* files);
// Writes the text atomically (0600); none without text or when the write failed.
std::optional<std::filesystem::path> writeText(const std::optional<std::string>& text, const std::filesystem::path& target);

// The level in our log of a line FFmpeg logs at `level`.
internal::LogLevel logLevel(avwrap::Log::Level level);
// The level in our log of a message Qt reports as `type`.
internal::LogLevel logLevel(QtMsgType type);
// From now on, FFmpeg's lines, Qt's messages and the system log lines of our own
// libraries go through the application's logger, so each carries a time and a level
// like every other line of the log. Log forwarding does this as it starts.
void routeOutputThroughLogger();

// Splits text at the line-break set (U+000A–U+000D, U+0085, U+2028, U+2029), one
// line per break plus the last; invalid UTF-8 becomes U+FFFD.
std::vector<std::string> logLines(std::string_view bytes);

}
