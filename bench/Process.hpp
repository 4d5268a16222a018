#pragma once

// Runs a reference program (the ffmpeg CLI) beside a benchmark: an argument list,
// no shell; standard output to /dev/null when asked. True on exit status 0.

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline bool run(const std::vector<std::string>& arguments, bool quietOutput = false)
{
    pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (quietOutput) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}
