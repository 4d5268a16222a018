// How long a log call waits while the launch's trim cuts a 200 MB log, beside the same
// log calls with no trim, in one run. Standard output is the log, as under log
// forwarding; the calls are the logger's, from the main thread, one every 0.2 ms
// while the trim runs on a thread of its own.
//   longest log call during the trim   target: at most 5 ms
// The longest call without a trim is the reference; the load average is printed too.
#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include "Internal/Log/Logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Standard output onto the log at `path`, appending, as log forwarding leaves it.
void forwardInto(const fs::path& path)
{
    int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0 || ::dup2(descriptor, STDOUT_FILENO) < 0)
        std::abort();
    ::close(descriptor);
}

// The longest of the log calls made while `running` holds, one every 0.2 ms, in ms.
double longestCall(const std::atomic<bool>& running, int& calls)
{
    auto logger = internal::Logger::defaultInstance();
    double longest = 0;
    calls = 0;
    while (running.load()) {
        auto start = Clock::now();
        logger->logInfo("A log call from the main thread while the log may be trimmed");
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++calls;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return longest;
}

}

int main()
{
    auto folder = fs::temp_directory_path() / ("tavro-trim-wait-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto const seed = folder / "seed.log";
    {
        std::ofstream stream(seed, std::ios::binary);
        std::string const line = "2026-12-14 18:00:00.000 [INFO] Exported a recording to /home/user/Movies/Recording 2026-12-14 18.00.00.gif in 1.5 s\n";
        for (std::uintmax_t written = 0; written < 200'000'000; written += line.size())
            stream << line;
    }
    auto const size = fs::file_size(seed);
    auto const log = folder / "std.log";
    int const console = ::dup(STDOUT_FILENO);

    std::vector<double> withTrim, withoutTrim;
    std::vector<double> trimSeconds;
    int callsWith = 0, callsWithout = 0;
    for (int round = 0; round < 3; ++round) {
        // Without a trim: the same calls for as long as the last trim took (0.5 s at first).
        fs::copy_file(seed, log, fs::copy_options::overwrite_existing);
        forwardInto(log);
        {
            std::atomic<bool> running { true };
            auto length = trimSeconds.empty() ? 0.5 : trimSeconds.back();
            std::thread timer([&] {
                std::this_thread::sleep_for(std::chrono::duration<double>(length));
                running = false;
            });
            withoutTrim.push_back(longestCall(running, callsWithout));
            timer.join();
        }

        fs::copy_file(seed, log, fs::copy_options::overwrite_existing);
        forwardInto(log);
        std::atomic<bool> running { true };
        std::optional<std::size_t> cut;
        auto start = Clock::now();
        std::thread trim([&] {
            cut = tavro::Diagnostics::trimLog(log);
            running = false;
        });
        withTrim.push_back(longestCall(running, callsWith));
        trim.join();
        trimSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!cut)
            std::abort();
    }
    ::dup2(console, STDOUT_FILENO);
    ::close(console);

    double load[3] {};
    ::getloadavg(load, 3);
    auto const longestWith = *std::max_element(withTrim.begin(), withTrim.end());
    auto const longestWithout = *std::max_element(withoutTrim.begin(), withoutTrim.end());
    std::printf("log: %.1f MB; load average %.2f %.2f %.2f\n", double(size) / 1e6, load[0], load[1], load[2]);
    std::printf("trim of the log: %.0f ms (median of %zu)\n", [&] {
        auto sorted = trimSeconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2] * 1e3;
    }(), trimSeconds.size());
    std::printf("longest log call without a trim: %.3f ms (%d calls in the last round)\n", longestWithout, callsWithout);
    std::printf("longest log call during the trim: %.3f ms (%d calls in the last round; target <= 5 ms: %s)\n", longestWith, callsWith,
        longestWith <= 5 ? "met" : "not met");
    fs::remove_all(folder);
    return 0;
}
