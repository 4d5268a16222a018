#pragma once

// One measured run of another program, ours or the ffmpeg CLI: wall time from
// spawn to exit, exit status, peak resident memory (the kernel's own count for
// that process) and what it wrote on one of its streams. Both sides of a
// benchmark go through this, so start-up and memory are counted alike.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun {
    bool succeeded = false;
    double seconds = 0;
    double peakMiB = 0;
    // The captured stream.
    std::string output;
};

enum class Capture { standardOutput, standardError };

// What a child reads on its standard input: `feed` writes it to the descriptor
// from a thread of its own while the child runs (none: the child's input is
// /dev/null). The feeding counts in the child's time, as a pipe into the CLI does.
using Feed = std::function<void(int)>;

inline ChildRun runChild(const std::vector<std::string>& arguments, Capture capture, const Feed& feed = {})
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    int input[2] = { -1, -1 };
    if (feed && ::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feed)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int captured = capture == Capture::standardOutput ? STDOUT_FILENO : STDERR_FILENO;
    const int discarded = capture == Capture::standardOutput ? STDERR_FILENO : STDOUT_FILENO;
    posix_spawn_file_actions_adddup2(&actions, pipe[1], captured);
    // The other stream goes to /dev/null: the CLI's raw pictures, our chatter.
    posix_spawn_file_actions_addopen(&actions, discarded, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (feed)
        ::close(input[0]);
    if (spawned != 0) {
        ::close(pipe[0]);
        if (feed)
            ::close(input[1]);
        return run;
    }
    std::thread feeder;
    if (feed) {
        // A child that exits early must not kill this program with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([&feed, descriptor = input[1]] {
            feed(descriptor);
            ::close(descriptor);
        });
    }
    char chunk[4096];
    for (;;) {
        const ssize_t read = ::read(pipe[0], chunk, sizeof chunk);
        if (read > 0)
            run.output.append(chunk, std::size_t(read));
        else if (read == 0 || errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    if (feeder.joinable())
        feeder.join();
    int status = 0;
    rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// The number after the last "<key>=" in `text` (the CLI's -progress lines).
inline std::optional<long> lastValue(const std::string& text, const std::string& key)
{
    const auto found = text.rfind("\n" + key + "=");
    if (found == std::string::npos)
        return std::nullopt;
    try {
        return std::stol(text.substr(found + key.size() + 2));
    } catch (...) {
        return std::nullopt;
    }
}

// Where this program lives, so it can run a measured part of itself as a child.
inline std::string ownPath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find this program");
    return std::string(path, std::size_t(length));
}

// The running sums of one side at one length.
struct Tally {
    double seconds = 0;
    int runs = 0;
    double peakMiB = 0;

    void add(const ChildRun& run)
    {
        seconds += run.seconds;
        ++runs;
        peakMiB = std::max(peakMiB, run.peakMiB);
    }
    double meanSeconds() const { return runs ? seconds / runs : 0; }
};

// Both sides of one benchmark, run in turns every iteration with the order
// swapped each time, so they meet the same load of the machine. A run that
// fails, or that `check` finds wrong (a non-empty reason), ends the benchmark
// with that reason instead of a time. The iteration time is ours; the counters
// hold both sides, their ratio and their peak memory.
template<typename Ours, typename Theirs, typename Check>
void measureInTurns(benchmark::State& state, Tally& ours, Tally& theirs, Ours runOurs, Theirs runTheirs, Check check)
{
    bool oursFirst = true;
    for (auto _ : state) {
        ChildRun results[2];
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOurs = (turn == 0) == oursFirst;
            ChildRun result = isOurs ? runOurs() : runTheirs();
            std::string problem = result.succeeded ? check(result) : "the run failed: " + result.output;
            if (!problem.empty()) {
                state.SkipWithError(((isOurs ? "ours: " : "CLI: ") + problem).c_str());
                return;
            }
            results[isOurs ? 0 : 1] = std::move(result);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(results[0].seconds);
        ours.add(results[0]);
        theirs.add(results[1]);
    }
    state.counters["ours_s"] = ours.meanSeconds();
    state.counters["cli_s"] = theirs.meanSeconds();
    state.counters["ratio"] = ours.meanSeconds() / theirs.meanSeconds();
    state.counters["ours_MiB"] = ours.peakMiB;
    state.counters["cli_MiB"] = theirs.peakMiB;
}

}
