#pragma once

// Drives the window helper (a separate X client with its own pid) from a test.
// Header-only: the helper's path comes from the test binary's compile definitions.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

extern char** environ;

namespace support {

class WindowHelper {
public:
    WindowHelper()
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char path[] = TAVRO_WINDOW_HELPER;
        char* argv[] = {path, nullptr};
        if (posix_spawn(&m_pid, path, &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start the window helper");
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }

    // The end of its input makes the helper let go of its windows and leave; it is
    // killed only if it has not left after a long while.
    ~WindowHelper()
    {
        close(m_in);
        close(m_out);
        const int process = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        pollfd descriptor {process, POLLIN, 0};
        if (process < 0 || poll(&descriptor, 1, 20000) <= 0)
            kill(m_pid, SIGKILL);
        if (process >= 0)
            close(process);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    WindowHelper(const WindowHelper&) = delete;
    WindowHelper& operator=(const WindowHelper&) = delete;

    pid_t pid() const { return m_pid; }

    std::string command(const std::string& line)
    {
        std::string text = line + "\n";
        if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("helper write");
        std::string reply;
        for (;;) {
            pollfd descriptor {m_out, POLLIN, 0};
            // A minute, against a helper that hangs; a loaded machine is no fault.
            if (poll(&descriptor, 1, 60000) <= 0)
                throw std::runtime_error("helper did not answer");
            char c;
            if (read(m_out, &c, 1) != 1)
                throw std::runtime_error("helper ended");
            if (c == '\n')
                return reply;
            reply += c;
        }
    }

    // Maps a window; `kind` is normal, dock, desktop or override (unmanaged).
    std::uint32_t window(const std::string& name, int x, int y, int w, int h, const std::string& rgba = "ff0000ff",
        int depth = 24, const std::string& kind = "normal")
    {
        return static_cast<std::uint32_t>(std::stoul(command("window " + name + " " + std::to_string(x) + " "
            + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(depth) + " "
            + rgba + " " + kind)));
    }

private:
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
};

}
