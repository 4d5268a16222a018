// The log's tail for crash reports and the launch's trim, on a 100,000-line (about
// 12 MB) log, each beside `tail -n 2500` of the same file in the same run:
//   summarizeLogs(2500)  target: at most 2x tail -n 2500 > file
//   trimLog              target: at most 3x tail -n 2500 into a temporary file, copied back
//   peak memory growth of either: at most 2x the file's size
// Medians of interleaved rounds; the load average is printed with the figures.
#include "Shared/AppURL.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs `arguments` with standard output into `output`; true on exit 0.
bool run(const std::vector<std::string>& arguments, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(const std::function<void()>& work)
{
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main()
{
    auto folder = fs::temp_directory_path() / ("tavro-log-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    auto log = shared::AppURL::log();
    fs::create_directories(log.parent_path());
    auto seed = folder / "seed.log";
    {
        std::ofstream stream(seed, std::ios::binary);
        for (int line = 0; line < 100000; ++line)
            stream << "2026-12-14 18:00:00.000 [INFO] Exported a recording to /home/user/Movies/Recording " << line << ".gif in 1.5 s\n";
    }
    auto size = fs::file_size(seed);
    fs::copy_file(seed, log, fs::copy_options::overwrite_existing);
    auto diagnostics = tavro::Diagnostics::makeWithoutForwarding();
    auto scratch = (folder / "tail.out").string();

    std::vector<double> summary, tailRead, trim, tailCopy;
    for (int round = 0; round < 7; ++round) {
        summary.push_back(seconds([&] { diagnostics->summarizeLogs(tavro::reportableLogLineCount); }));
        tailRead.push_back(seconds([&] { run({ "tail", "-n", "2500", log.string() }, scratch); }));
        auto copy = folder / "copy.log";
        fs::copy_file(seed, copy, fs::copy_options::overwrite_existing);
        trim.push_back(seconds([&] { tavro::Diagnostics::trimLog(copy); }));
        fs::copy_file(seed, copy, fs::copy_options::overwrite_existing);
        tailCopy.push_back(seconds([&] {
            run({ "tail", "-n", "2500", copy.string() }, scratch);
            fs::copy_file(scratch, copy, fs::copy_options::overwrite_existing);
        }));
    }

    resetPeak();
    auto before = peakKiB();
    diagnostics->summarizeLogs(tavro::reportableLogLineCount);
    auto summaryGrowth = peakKiB() - before;
    auto copy = folder / "copy.log";
    fs::copy_file(seed, copy, fs::copy_options::overwrite_existing);
    resetPeak();
    before = peakKiB();
    tavro::Diagnostics::trimLog(copy);
    auto trimGrowth = peakKiB() - before;

    double load[3] {};
    ::getloadavg(load, 3);
    auto ratio = [](double ours, double reference) { return ours / reference; };
    auto summaryRatio = ratio(median(summary), median(tailRead));
    auto trimRatio = ratio(median(trim), median(tailCopy));
    auto fileKiB = static_cast<double>(size) / 1024.0;
    std::printf("log: 100000 lines, %.1f MB; load average %.2f %.2f %.2f\n", size / 1e6, load[0], load[1], load[2]);
    std::printf("summarizeLogs(2500) %.2f ms, tail -n 2500 %.2f ms: %.2fx (target <= 2x: %s)\n", median(summary) * 1e3, median(tailRead) * 1e3,
        summaryRatio, summaryRatio <= 2 ? "met" : "not met");
    std::printf("trim %.2f ms, tail -n 2500 and copy back %.2f ms: %.2fx (target <= 3x: %s)\n", median(trim) * 1e3, median(tailCopy) * 1e3,
        trimRatio, trimRatio <= 3 ? "met" : "not met");
    std::printf("peak memory growth: summary %ld KiB, trim %ld KiB, file %.0f KiB (target <= 2x file: %s)\n", summaryGrowth, trimGrowth, fileKiB,
        std::max(summaryGrowth, trimGrowth) <= 2 * fileKiB ? "met" : "not met");
    fs::remove_all(folder);
    return 0;
}
