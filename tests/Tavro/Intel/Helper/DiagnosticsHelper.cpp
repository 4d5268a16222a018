// A launch of the application's log forwarding for the diagnostics tests, in a process
// of its own (forwarding takes over descriptors 1 and 2). The folders come from the
// environment the test sets. Arguments, in any order:
//   library-output  FFmpeg (a warning, a line below its level, an encoder's own
//                complaint), a system log line and a Qt warning, all through the
//                logger
//   print        writes a printf line, a std::cerr line, a raw write(2) line and
//                the output of a child /bin/echo
//   writers=N    two threads write numbered lines, one through the logger ("L<n>"),
//                one through printf ("P<n>"), on across the trim: until its line is in
//                the log (at most 50 000 before it), then N more; each ends with
//                "Lend<n>" / "Pend<n>" naming its last number
//   wait=MS      waits up to MS milliseconds for the trim's line
//   check=MS     the running application looks at the log's size every MS ms
//   grow=BYTES   prints lines of 100 bytes until the log is larger than BYTES (or was
//                cut meanwhile), then waits up to the wait for it to be smaller again
//   telemetry=F  starts the whole of diagnostics (crash reporting, then forwarding)
//                with a crash client keeping its reports in folder F, sending them to
//                endpoint=URL; the after-crash window is a stub that appends a line to
//                shows=FILE each time it is shown
//   share=0|1    stores "share crash and usage data" before starting
//   crash        writes "the line before the crash", then aborts
//   settle       waits (up to 20 s) until the crash window was shown and no report
//                is left in F: sent, or still waiting without the user's consent
#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Log.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/MediaMain.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Shared/AppURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/UI/View/View.Crash.hpp"

#include <QCoreApplication>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

extern char** environ;

namespace {

bool logHolds(const std::string& text)
{
    std::ifstream stream(shared::AppURL::log(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

// Wakes when a file in the log's folder changes, so a wait sees the trim when it
// happens rather than on the next tick of a clock. Made before the first look at the
// log, so a change between that look and the wait still wakes it.
class LogWatch {
public:
    LogWatch() : m_descriptor(::inotify_init1(IN_CLOEXEC))
    {
        if (m_descriptor >= 0)
            ::inotify_add_watch(m_descriptor, shared::AppURL::log().parent_path().c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
    }
    ~LogWatch()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // Until the next change or `deadline`; false once the deadline has passed.
    bool waitForChange(std::chrono::steady_clock::time_point deadline)
    {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_descriptor < 0)
            return false;
        pollfd entry { m_descriptor, POLLIN, 0 };
        if (::poll(&entry, 1, int(left.count())) > 0) {
            alignas(inotify_event) char events[4096];
            [[maybe_unused]] auto const read = ::read(m_descriptor, events, sizeof events);
        }
        return true;
    }

private:
    int m_descriptor;
};

// Stands in for the after-crash window: counts its shows, draws nothing (the helper
// has no display).
class StubCrashWindow final : public tavro::CrashWindowController {
public:
    static inline std::string shows;
    void showWindow(QObject*) override { std::ofstream(shows, std::ios::app) << "shown\n"; }
};

bool holdsCrashReports(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".crash")
            return true;
    return false;
}

}

int main(int argc, char** argv)
{
    bool print = false;
    bool libraryOutput = false;
    long writers = 0;
    long wait = 0;
    long check = 0;
    long grow = 0;
    std::string telemetry, endpoint, share;
    bool crash = false, settle = false;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "print")
            print = true;
        else if (argument == "library-output")
            libraryOutput = true;
        else if (argument == "crash")
            crash = true;
        else if (argument == "settle")
            settle = true;
        else if (argument.starts_with("telemetry="))
            telemetry = argument.substr(10);
        else if (argument.starts_with("endpoint="))
            endpoint = argument.substr(9);
        else if (argument.starts_with("shows="))
            StubCrashWindow::shows = argument.substr(6);
        else if (argument.starts_with("share="))
            share = argument.substr(6);
        else if (argument.starts_with("writers="))
            writers = std::stol(argument.substr(8));
        else if (argument.starts_with("wait="))
            wait = std::stol(argument.substr(5));
        else if (argument.starts_with("check="))
            check = std::stol(argument.substr(6));
        else if (argument.starts_with("grow="))
            grow = std::stol(argument.substr(5));
    }
    if (!telemetry.empty()) {
        // Kept to the very end: the network client, ended among the statics at exit,
        // needs the application to stop its thread.
        static int applicationArgc = 1;
        static QCoreApplication* application = new QCoreApplication(applicationArgc, argv);
        (void)application;
        if (!share.empty())
            tavro::Preferences::general().shareCrashAndUsageData->set(share == "1");
        platform::ui::Storyboard::registerProvider("main", [](platform::ui::Storyboard& storyboard) {
            storyboard.addScene("CrashWindowController", [](platform::ui::Storyboard&) { return StubCrashWindow::make<StubCrashWindow>(); });
        });
        auto const client = platform::system::TelemetryClient::make({ telemetry, endpoint, "9.9.9", true });
        client->configure("secret");
        auto const diagnostics = tavro::Diagnostics::defaultInstance();
        diagnostics->start(client);
        // A second start adds nothing: no second marker, no second handler.
        diagnostics->start(client);
        if (crash) {
            // The handlers are in place once the client's queue got this far.
            client->sync();
            std::printf("the line before the crash\n");
            std::fflush(nullptr);
            std::abort();
        }
        const auto shown = [] {
            std::ifstream stream(StubCrashWindow::shows);
            return stream.peek() != std::ifstream::traits_type::eof();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The main thread never waits on the client's queue here: the report's text
        // may need the main thread while the queue builds it.
        while (settle && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (shown() && (share != "1" || !holdsCrashReports(telemetry)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Whatever else was queued for the main thread (a second window) gets its turn.
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < quiet) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::fflush(nullptr);
        return 0;
    }
    auto const interval = check > 0 ? std::chrono::nanoseconds(std::chrono::milliseconds(check)) : tavro::Diagnostics::logSizeCheckInterval;
    if (!tavro::Diagnostics::defaultInstance()->startLogForwarding(interval))
        return 3;
    const auto logSize = [] {
        std::error_code error;
        auto const size = std::filesystem::file_size(shared::AppURL::log(), error);
        return error ? std::uintmax_t(0) : size;
    };
    if (grow > 0) {
        std::uintmax_t previous = 0;
        for (long line = 0;; ++line) {
            char text[101];
            std::snprintf(text, sizeof text, "G%098ld\n", line);
            std::fputs(text, stdout);
            if (line % 1000 != 999)
                continue;
            std::fflush(stdout);
            auto const size = logSize();
            if (size > std::uintmax_t(grow) || size < previous)
                break;
            previous = size;
        }
        // Done once the log is back under the size and says it was cut.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        LogWatch watch;
        while (!(logSize() <= std::uintmax_t(grow) && logHolds("Successfully trimmed old log")) && watch.waitForChange(deadline)) { }
        std::fflush(nullptr);
        return 0;
    }
    if (print) {
        std::printf("a printf line\n");
        std::cerr << "a cerr line" << std::endl;
        const char raw[] = "a raw write line\n";
        if (::write(2, raw, sizeof raw - 1) < 0)
            return 4;
        pid_t child = 0;
        char echo[] = "/bin/echo";
        char text[] = "a child's line";
        char* childArguments[] = { echo, text, nullptr };
        std::fflush(nullptr);
        if (::posix_spawn(&child, "/bin/echo", nullptr, nullptr, childArguments, environ) != 0)
            return 5;
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    if (libraryOutput) {
        // As the program starts: FFmpeg at warnings and worse.
        media::MediaMain::main();
        av_log(nullptr, AV_LOG_WARNING, "a warning of FFmpeg's\n");
        av_log(nullptr, AV_LOG_INFO, "an FFmpeg line below the level\n");
        // A real complaint of FFmpeg's own: a GIF encoder opened without a size.
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
        AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!context)
            return 6;
        context->pix_fmt = AV_PIX_FMT_RGB8;
        context->time_base = AVRational { 1, 100 };
        if (avcodec_open2(context, codec, nullptr) >= 0)
            return 7;
        avcodec_free_context(&context);
        avwrap::Log::defaultInstance()->queue()->sync([] { });
        platform::foundation::systemLog("a system log line");
        platform::foundation::systemLog("a system note", platform::foundation::SystemLogLevel::info);
        qWarning("a Qt warning");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    const auto trimmed = [deadline] {
        return logHolds("Successfully trimmed old log") || std::chrono::steady_clock::now() >= deadline;
    };
    if (writers > 0) {
        // A writer that ended before the trim would have all its lines trimmed away.
        const auto writeAcrossTheTrim = [writers, deadline, &trimmed](const auto& emit) {
            constexpr long mostBefore = 50000;
            long line = 0;
            while (line < mostBefore) {
                emit(++line);
                if (line % 500 == 0 && trimmed())
                    break;
            }
            LogWatch watch;
            while (!trimmed() && watch.waitForChange(deadline)) { }
            for (const long last = line + writers; line < last;)
                emit(++line);
            return line;
        };
        std::thread logged([&] {
            auto last = writeAcrossTheTrim([](long line) {
                internal::Logger::defaultInstance()->logInfo([line] { return "L" + std::to_string(line); });
            });
            internal::Logger::defaultInstance()->logInfo([last] { return "Lend" + std::to_string(last); });
        });
        std::thread printed([&] {
            auto last = writeAcrossTheTrim([](long line) { std::printf("P%ld\n", line); });
            std::printf("Pend%ld\n", last);
        });
        logged.join();
        printed.join();
    }
    LogWatch watch;
    while (wait > 0 && !trimmed() && watch.waitForChange(deadline)) { }
    std::fflush(nullptr);
    return 0;
}
