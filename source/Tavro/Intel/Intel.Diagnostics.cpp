#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include "Internal/Log/LogWriter.hpp"
#include "Internal/Log/Logger.hpp"
#include "Internal/Preferences.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Shared/AppURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Intel/Intel.hpp"
#include "Tavro/UI/View/View.Crash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t trimThreshold = 2 * reportableLogLineCount;
constexpr auto trimDelay = std::chrono::milliseconds(100);
// While the application runs the log's size is looked at every minute, and a log past
// 8 MiB is cut as at launch.
constexpr std::uintmax_t runningTrimSize = std::uintmax_t(8) << 20;

// The length of the line break starting at `at`, 0 when none does. The multi-byte
// separators (U+0085, U+2028, U+2029) are matched as their UTF-8 bytes.
std::size_t breakLength(std::string_view bytes, std::size_t at)
{
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x0A && byte <= 0x0D)
        return 1;
    if (byte == 0xC2 && at + 1 < bytes.size() && static_cast<unsigned char>(bytes[at + 1]) == 0x85)
        return 2;
    if (byte == 0xE2 && at + 2 < bytes.size() && static_cast<unsigned char>(bytes[at + 1]) == 0x80) {
        auto last = static_cast<unsigned char>(bytes[at + 2]);
        if (last == 0xA8 || last == 0xA9)
            return 3;
    }
    return 0;
}

// The byte ranges of the lines, as offsets [begin, end).
std::vector<std::pair<std::size_t, std::size_t>> lineRanges(std::string_view bytes)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t begin = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (auto length = breakLength(bytes, at)) {
            ranges.emplace_back(begin, at);
            at += length;
            begin = at;
        } else {
            ++at;
        }
    }
    ranges.emplace_back(begin, bytes.size());
    return ranges;
}

// Valid UTF-8 as it is, every invalid byte as U+FFFD.
std::string leniently(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        auto byte = static_cast<unsigned char>(bytes[at]);
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && at + length <= bytes.size();
        for (std::size_t next = 1; valid && next < length; ++next)
            valid = (static_cast<unsigned char>(bytes[at + next]) & 0xC0) == 0x80;
        if (valid && length > 1) {
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
            std::uint32_t value = byte & (0xFF >> (length + 1));
            for (std::size_t next = 1; next < length; ++next)
                value = (value << 6) | (static_cast<unsigned char>(bytes[at + next]) & 0x3F);
            static constexpr std::uint32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
            valid = value >= minimum[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        }
        if (!valid) {
            text += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        text.append(bytes.substr(at, length));
        at += length;
    }
    return text;
}

bool isBlank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// White space and line breaks off both ends (the ASCII ones, U+0085, U+00A0, U+2028, U+2029).
std::string trimmed(std::string text)
{
    auto blankAt = [&](std::size_t at, bool backwards) -> std::size_t {
        std::string_view view(text);
        static constexpr std::string_view wide[] = { "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9" };
        if (!backwards) {
            if (isBlank(static_cast<unsigned char>(view[at])))
                return 1;
            for (auto blank : wide) {
                if (view.substr(at).starts_with(blank))
                    return blank.size();
            }
        } else {
            if (isBlank(static_cast<unsigned char>(view[at - 1])))
                return 1;
            for (auto blank : wide) {
                if (view.substr(0, at).ends_with(blank))
                    return blank.size();
            }
        }
        return 0;
    };
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto length = blankAt(begin, false);
        if (!length)
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        auto length = blankAt(end, true);
        if (!length)
            break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

std::optional<std::string> readFile(const fs::path& path, std::uintmax_t from = 0)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    stream.seekg(static_cast<std::streamoff>(from));
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return std::nullopt;
    return bytes;
}

std::string joinedLast(const std::vector<std::string>& lines, std::optional<std::size_t> count)
{
    std::size_t first = count && *count < lines.size() ? lines.size() - *count : 0;
    std::string joined;
    for (std::size_t index = first; index < lines.size(); ++index) {
        if (index > first)
            joined += '\n';
        joined += lines[index];
    }
    return joined;
}

// The original standard error, before forwarding: where a failure to forward is told.
void tellOriginalStandardError(const std::string& line)
{
    auto text = line + "\n";
    auto ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

}

std::vector<std::string> logLines(std::string_view bytes)
{
    auto text = leniently(bytes);
    std::vector<std::string> lines;
    for (auto [begin, end] : lineRanges(text))
        lines.emplace_back(text.substr(begin, end - begin));
    return lines;
}

std::shared_ptr<Diagnostics> Diagnostics::defaultInstance()
{
    static auto instance = std::make_shared<Diagnostics>();
    return instance;
}

std::shared_ptr<Diagnostics> Diagnostics::makeWithoutForwarding()
{
    auto diagnostics = std::make_shared<Diagnostics>();
    diagnostics->m_forwardsLogs = false;
    return diagnostics;
}

std::vector<platform::system::TelemetryClient::Attachment> Diagnostics::Delegatee::attachments(
    const platform::system::TelemetryClient::ErrorReport&) const
{
    return { platform::system::TelemetryClient::Attachment::text(Diagnostics::defaultInstance()->summary(), "User Defaults & Standard Log.log") };
}

void Diagnostics::start(const std::shared_ptr<platform::system::TelemetryClient>& client)
{
    if (m_isStarted)
        return;
    if (client) {
        std::weak_ptr<Delegatee> delegatee = this->delegatee;
        client->setCrashDelegate([delegatee](const platform::system::TelemetryClient::ErrorReport& report) {
            auto strong = delegatee.lock();
            return strong ? strong->attachments(report) : std::vector<platform::system::TelemetryClient::Attachment> {};
        });
        std::weak_ptr<platform::system::TelemetryClient> weakClient = client;
        client->setUserConfirmationHandler([weakClient](const std::vector<platform::system::TelemetryClient::ErrorReport>&) {
            // Read now: the user may have changed it since launch.
            if (Preferences::general().shareCrashAndUsageData->get()) {
                if (auto strong = weakClient.lock())
                    strong->confirm(platform::system::TelemetryClient::UserConfirmation::sendOnce);
            }
            platform::foundation::MainQueue::async([] { Diagnostics::defaultInstance()->showCrashWindow(); });
            return true;
        });
        // Last: starting looks at the earlier run's reports at once (on the client's
        // queue, after the two calls above), and without the handler they would wait
        // unasked until the next launch.
        client->startCrashes();
    }
    if (m_forwardsLogs)
        startLogForwarding();
    m_isStarted = true;
}

void Diagnostics::showCrashWindow()
{
    // One after-crash window at a time: the living one comes forward again.
    construct<CrashWindowController>()->showWindow(nullptr);
}

bool Diagnostics::startLogForwarding(std::chrono::nanoseconds sizeCheckInterval)
{
    auto path = shared::AppURL::log();
    bool trim = false;
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (fs::is_directory(status)) {
        fs::remove_all(path, error);
        if (error) {
            tellOriginalStandardError("Couldn't remove the folder at the log's path " + path.string() + ": " + error.message());
            return false;
        }
    } else if (fs::exists(status)) {
        trim = true;
    } else {
        fs::create_directories(path.parent_path(), error);
        if (error || ::chmod(path.parent_path().c_str(), 0700) != 0) {
            tellOriginalStandardError("Couldn't make the log's folder " + path.parent_path().string() + ".");
            return false;
        }
    }
    // The log holds the user's paths and file names: readable by the user alone.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        tellOriginalStandardError("Couldn't open the log " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    std::fflush(nullptr);
    if (::dup2(descriptor, 1) < 0 || ::dup2(descriptor, 2) < 0) {
        tellOriginalStandardError("Couldn't forward output to the log " + path.string() + ": " + std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    ::close(descriptor);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    m_stdoutStream = stdout;
    m_stderrStream = stderr;
    // The stamped line alone marks the session: every line of the log has its time and level.
    internal::Logger::defaultInstance()->logInfo("NEW SESSION!");
    routeOutputThroughLogger();
    static auto queue = platform::foundation::SerialQueue::make("Diagnostics.Trim");
    if (trim)
        queue->asyncAfter(trimDelay, [path] { trimAndTell(path); });
    watchLogSize(queue, path, runningTrimSize, sizeCheckInterval);
    return true;
}

void Diagnostics::trimAndTell(const fs::path& path)
{
    if (auto before = trimLog(path)) {
        internal::Logger::defaultInstance()->logInfo([&] {
            return "Successfully trimmed old log from " + std::to_string(*before) + " lines to " + std::to_string(reportableLogLineCount) + ".";
        });
    }
}

void Diagnostics::watchLogSize(const std::shared_ptr<platform::foundation::SerialQueue>& queue, const fs::path& path, std::uintmax_t limit,
    std::chrono::nanoseconds interval)
{
    std::weak_ptr<platform::foundation::SerialQueue> weakQueue = queue;
    queue->asyncAfter(interval, [weakQueue, path, limit, interval] {
        auto queue = weakQueue.lock();
        if (!queue)
            return;
        std::error_code error;
        auto const size = fs::file_size(path, error);
        auto next = limit;
        if (!error && size > limit) {
            trimAndTell(path);
            // A log past the size in few, long lines is not cut: looked at again only
            // once it has doubled.
            auto const after = fs::file_size(path, error);
            next = !error && after > limit ? after * 2 : runningTrimSize;
        }
        watchLogSize(queue, path, next, interval);
    });
}

internal::LogLevel logLevel(avwrap::Log::Level level)
{
    using Level = avwrap::Log::Level;
    switch (level) {
    case Level::quiet:
    case Level::panic:
    case Level::fatal:
    case Level::error:
        return internal::LogLevel::error;
    case Level::warning:
        return internal::LogLevel::warning;
    case Level::info:
        return internal::LogLevel::info;
    case Level::verbose:
    case Level::debug:
    case Level::trace:
        break;
    }
    return internal::LogLevel::debug;
}

internal::LogLevel logLevel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return internal::LogLevel::debug;
    case QtInfoMsg:
        return internal::LogLevel::info;
    case QtWarningMsg:
        return internal::LogLevel::warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    }
    return internal::LogLevel::error;
}

namespace {

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Qt ends the process itself after a fatal message has been handled.
    internal::Logger::defaultInstance()->log(logLevel(type), [text = message.toStdString()] { return text; });
}

}

void routeOutputThroughLogger()
{
    avwrap::Log::setSink([](avwrap::Log::Level level, std::string_view line) {
        internal::Logger::defaultInstance()->log(logLevel(level), [text = "FFmpeg: " + std::string(line)] { return text; });
    });
    platform::foundation::setSystemLogHandler([](std::string_view text, platform::foundation::SystemLogLevel level) {
        auto const written = level == platform::foundation::SystemLogLevel::info ? internal::LogLevel::info : internal::LogLevel::warning;
        internal::Logger::defaultInstance()->log(written, [line = std::string(text)] { return line; });
    });
    qInstallMessageHandler(&logQtMessage);
}

namespace {

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool sameFile(int descriptor, const struct stat& file)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino;
}

}

std::optional<std::size_t> Diagnostics::trimLog(const fs::path& path, const std::function<void()>& afterRead)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return std::nullopt;
    auto readFrom = [descriptor](off_t offset, std::string& bytes) {
        char buffer[1 << 16];
        for (ssize_t count; (count = ::pread(descriptor, buffer, sizeof buffer, offset)) != 0;) {
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
            offset += count;
        }
        return true;
    };
    struct stat original {};
    // Read, cut and written into a new file beside the log without any lock: the
    // writers go on meanwhile. Under the locks only what they appended since is taken
    // over and the new file takes the log's name and its place behind standard output
    // and error; the old file's blocks are freed once the locks are released.
    std::string bytes;
    std::optional<std::size_t> trimmedFrom;
    if (::fstat(descriptor, &original) == 0 && readFrom(0, bytes)) {
        auto ranges = lineRanges(bytes);
        if (ranges.size() >= trimThreshold) {
            std::string kept;
            auto first = ranges.size() - reportableLogLineCount;
            kept.reserve(bytes.size() - ranges[first].first);
            for (auto index = first; index < ranges.size(); ++index) {
                if (index > first)
                    kept += '\n';
                kept.append(bytes, ranges[index].first, ranges[index].second - ranges[index].first);
            }
            auto const readSize = static_cast<off_t>(bytes.size());
            std::string().swap(bytes);
            std::string building = path.string() + ".trim-XXXXXX";
            int replacement = ::mkostemp(building.data(), O_CLOEXEC | O_APPEND);
            bool written = replacement >= 0 && ::fchmod(replacement, original.st_mode & 07777) == 0 && writeAll(replacement, kept);
            std::string().swap(kept);
            if (afterRead)
                afterRead();
            bool placed = false;
            if (written) {
                // A line written meanwhile through the logger or stdio waits for the swap,
                // instead of landing in the file that is being replaced.
                std::lock_guard console(internal::ConsoleWriter::consoleLock());
                ::flockfile(stdout);
                ::flockfile(stderr);
                std::fflush(stdout);
                std::fflush(stderr);
                // The bytes after the read continue its last (kept) line as they were.
                std::string appended;
                if (readFrom(readSize, appended) && writeAll(replacement, appended) && ::rename(building.c_str(), path.c_str()) == 0) {
                    placed = true;
                    for (int stream : { STDOUT_FILENO, STDERR_FILENO }) {
                        if (sameFile(stream, original))
                            ::dup2(replacement, stream);
                    }
                }
                ::funlockfile(stderr);
                ::funlockfile(stdout);
            }
            if (placed)
                trimmedFrom = ranges.size();
            else if (replacement >= 0)
                ::unlink(building.c_str());
            if (replacement >= 0)
                ::close(replacement);
        }
    }
    ::close(descriptor);
    return trimmedFrom;
}

std::optional<std::string> Diagnostics::summarizeLogs(std::optional<std::size_t> lines, std::optional<std::uintmax_t> newestBytes) const
{
    std::fflush(m_stdoutStream);
    if (m_stderrStream)
        std::fflush(m_stderrStream);
    auto path = shared::AppURL::log();
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error || !fs::is_regular_file(path, error))
        return std::nullopt;
    if (lines) {
        // Only the tail: grow the window until it holds more lines than asked for
        // (its first line may be cut), or the whole file.
        for (std::uintmax_t window = 1 << 20;; window *= 4) {
            auto from = window < size ? size - window : 0;
            auto bytes = readFile(path, from);
            if (!bytes)
                return std::nullopt;
            auto split = logLines(*bytes);
            if (from == 0 || split.size() > *lines)
                return trimmed(joinedLast(split, lines));
        }
    }
    auto const from = newestBytes && *newestBytes < size ? size - *newestBytes : 0;
    auto bytes = readFile(path, from);
    if (!bytes)
        return std::nullopt;
    auto split = logLines(*bytes);
    // A window that starts inside a line leaves that line out.
    if (from > 0 && !split.empty())
        split.erase(split.begin());
    return trimmed(joinedLast(split, std::nullopt));
}

std::string Diagnostics::summarizeSystem() const
{
    return IntelCenter::defaultInstance()->report(true);
}

std::optional<std::string> Diagnostics::summarizePreferences() const
{
    return stringRepresentation(*internal::Preferences::shared()->defaults());
}

std::string Diagnostics::summary() const
{
    return summarizeSystem() + "\n\n\n\n\n" + summarizePreferences().value_or("User preferences are empty or couldn't be retrieved…") + "\n\n\n\n\n"
        + summarizeLogs(reportableLogLineCount).value_or("Logs are empty or missing…");
}

}
