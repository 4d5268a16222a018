#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace crashtest {

struct Run {
    bool done = false;
    std::string failure;
    std::string lastLine;
    // Every line the helper reported, in order.
    std::vector<std::string> lines;
};

// Spawns the road helper (fork and exec in one) with `arguments` after the library
// folder and mode (the report descriptor, 3, goes in as the third argument), its
// standard and error output (the log) into the file `output` when given, and reads its report lines for at most
// `bound`. The helper is killed with SIGKILL as soon as `killNow` answers true for a
// line (the line and its index), or once it reports "done" or "failed …".
inline Run runHelper(std::vector<std::string> arguments, const std::function<bool(const std::string&, int)>& killNow,
    std::chrono::seconds bound = std::chrono::seconds(120), const std::optional<std::string>& output = std::nullopt)
{
    Run run;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        run.failure = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    if (output) {
        posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    arguments.insert(arguments.begin(), TAVRO_LIBRARY_ROAD_HELPER);
    arguments.insert(arguments.begin() + 3, "3");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int const spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        run.failure = "cannot start the helper";
        return run;
    }

    std::string received;
    auto const deadline = std::chrono::steady_clock::now() + bound;
    bool stop = false;
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        pollfd entry { pipe[0], POLLIN, 0 };
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count() + 1;
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[256];
        auto count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(count));
        for (auto end = received.find('\n'); end != std::string::npos; end = received.find('\n')) {
            auto line = received.substr(0, end);
            received.erase(0, end + 1);
            run.lastLine = line;
            run.lines.push_back(line);
            if (line == "done") {
                run.done = true;
                stop = true;
            } else if (line.starts_with("failed")) {
                run.failure = line;
                stop = true;
            } else if (killNow && killNow(line, static_cast<int>(run.lines.size()) - 1)) {
                stop = true;
            }
            if (stop)
                break;
        }
    }
    if (!stop && run.failure.empty())
        run.failure = "no end within the bound; last line: " + run.lastLine;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipe[0]);
    return run;
}

}
