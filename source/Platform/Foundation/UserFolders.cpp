#include "Platform/Foundation/UserFolders.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace platform::foundation {

namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || *value != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path home()
{
    if (auto home = absoluteVariable("HOME"))
        return *home;
    // Started without HOME (a service, `env -i`): the account's own home.
    long const size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    throw std::filesystem::filesystem_error("no home folder (HOME is not set)", std::make_error_code(std::errc::no_such_file_or_directory));
}

}

std::filesystem::path userFolder(UserFolder kind)
{
    switch (kind) {
    case UserFolder::config:
        if (auto config = absoluteVariable("XDG_CONFIG_HOME"))
            return *config;
        return home() / ".config";
    case UserFolder::data:
        if (auto data = absoluteVariable("XDG_DATA_HOME"))
            return *data;
        return home() / ".local" / "share";
    case UserFolder::cache:
        if (auto cache = absoluteVariable("XDG_CACHE_HOME"))
            return *cache;
        return home() / ".cache";
    case UserFolder::runtime:
        if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR"))
            return *runtime;
        throw std::filesystem::filesystem_error("no runtime folder (XDG_RUNTIME_DIR is not set)", std::make_error_code(std::errc::no_such_file_or_directory));
    }
    throw std::filesystem::filesystem_error("unknown folder", std::make_error_code(std::errc::invalid_argument));
}

std::filesystem::path applicationFolder(UserFolder kind)
{
    return userFolder(kind) / "Tavro 2";
}

}
