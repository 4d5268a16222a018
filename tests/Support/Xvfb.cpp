#include "Xvfb.hpp" // same folder: the library itself does not see tests/ as a root

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace support {

namespace {

struct Server {
    pid_t owner = 0;
    pid_t xvfb = 0;
    pid_t openbox = 0;
    std::string display;
};

Server& server()
{
    static Server instance;
    return instance;
}

[[noreturn]] void giveUp(const char* why)
{
    std::fprintf(stderr, "Xvfb fixture: %s\n", why);
    std::fflush(stderr);
    std::abort();
}

void stopChild(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // A server busy with its own children (openbox's startup command) may not end on
    // SIGTERM; a test process must never hang in its exit waiting for it.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = 0;
}

void stopAll()
{
    auto& s = server();
    // Forked children (death tests) inherit the handler but not the servers.
    if (s.owner != getpid())
        return;
    stopChild(s.openbox);
    stopChild(s.xvfb);
}

// Forks a child that dies with this process, so that no server outlives a crashed
// test, and executes `arguments` in it.
pid_t startChild(const std::vector<std::string>& arguments, int keepFd = -1)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            if (!std::getenv("TAVRO_XVFB_VERBOSE"))
                dup2(devnull, STDERR_FILENO);
        }
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepFd)
                close(fd);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string readDisplayNumber(int fd, pid_t xvfb)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd descriptor { fd, POLLIN, 0 };
        int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[32];
        auto count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            int status = 0;
            if (waitpid(xvfb, &status, WNOHANG) == xvfb)
                return {};
            continue;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

// openbox puts up its EWMH check window early, before it has read its theme and
// manages windows; under load that takes seconds, and a window mapped meanwhile
// waits for it. Its startup command runs only once it manages windows: it marks
// the root, and tests start after that.
constexpr const char* readyMark = "TAVRO_WINDOW_MANAGER_READY";

bool windowManagerRunning()
{
    return runProgram({ "sh", "-c", std::string("xprop -root ") + readyMark + " | grep -q '= 1'" }) == 0;
}

}

std::string Xvfb::ensure(bool windowManager, const std::string& screen)
{
    auto& s = server();
    if (s.xvfb <= 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            giveUp("cannot make a pipe");
        // The write end must survive exec in the server.
        int writeFd = fcntl(fds[1], F_DUPFD, 3);
        close(fds[1]);
        s.owner = getpid();
        s.xvfb = startChild({ "Xvfb", "-displayfd", std::to_string(writeFd), "-nolisten", "tcp", "-screen", "0",
                                screen, "-noreset" },
            writeFd);
        close(writeFd);
        if (s.xvfb <= 0)
            giveUp("cannot start Xvfb");
        auto number = readDisplayNumber(fds[0], s.xvfb);
        close(fds[0]);
        if (number.empty())
            giveUp("Xvfb did not report a display");
        s.display = ":" + number;
        std::atexit(stopAll);
    }
    // A test may have cleared DISPLAY to check a run without a server; whoever asks
    // for the server now means to reach it.
    setenv("DISPLAY", s.display.c_str(), 1);
    if (windowManager && s.openbox <= 0) {
        s.openbox = startChild({ "openbox", "--sm-disable", "--startup",
            std::string("xprop -root -f ") + readyMark + " 32c -set " + readyMark + " 1" });
        if (s.openbox <= 0)
            giveUp("cannot start openbox");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!windowManagerRunning()) {
            if (std::chrono::steady_clock::now() > deadline)
                giveUp("openbox did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return s.display;
}

std::string Xvfb::displayName()
{
    return server().display;
}

int runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}
