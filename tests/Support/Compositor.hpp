#pragma once

// Header-only, like WindowManagerTest.hpp.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace support {

// A compositing manager (xcompmgr) of the test's own on the private display, stopped
// at the end.
class Compositor {
public:
    Compositor()
    {
        char name[] = "xcompmgr";
        char* arguments[] = { name, nullptr };
        if (posix_spawnp(&m_pid, "xcompmgr", nullptr, nullptr, arguments, environ) != 0)
            m_pid = 0;
    }
    ~Compositor()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

}
