#include "Process.hpp"

#include "TemporaryDirectory.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace support {

namespace {

int spawnAndWait(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

int run(const std::vector<std::string>& arguments)
{
    return spawnAndWait(arguments, nullptr);
}

bool ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run(all) == 0;
}

std::string complaints(const std::vector<std::string>& arguments)
{
    TemporaryDirectory directory;
    std::string errors = directory.file("errors.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int status = spawnAndWait(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream stream(errors, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    if (status != 0)
        text << "exit status " << status;
    return text.str();
}

std::string ffprobe(const std::vector<std::string>& arguments)
{
    TemporaryDirectory directory;
    std::string output = directory.file("probe.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all { "ffprobe", "-hide_banner", "-loglevel", "error" };
    all.insert(all.end(), arguments.begin(), arguments.end());
    spawnAndWait(all, &actions);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream stream(output, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

}
