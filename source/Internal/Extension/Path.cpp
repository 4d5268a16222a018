#include "Internal/Extension/Path.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace internal {

namespace {

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

}

std::string quotedPath(const std::filesystem::path& path)
{
    return "`" + abbreviatedPath(path) + "`";
}

std::string abbreviatedPath(const std::filesystem::path& path)
{
    std::string text = path.string();
    std::string home = homeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A home of "/" would turn every path into "~…": nothing to abbreviate then.
    if (home.size() <= 1 || !text.starts_with(home))
        return text;
    std::string_view rest = std::string_view(text).substr(home.size());
    // "/home/ann2" is not inside "/home/ann".
    if (!rest.empty() && rest.front() != '/')
        return text;
    return "~" + std::string(rest);
}

std::filesystem::path expandingTildeInPath(const std::string& path)
{
    if (!path.starts_with('~'))
        return path;
    auto separator = path.find('/');
    std::string user = path.substr(1, separator == std::string::npos ? std::string::npos : separator - 1);
    std::string rest = separator == std::string::npos ? std::string() : path.substr(separator);
    std::string home;
    if (user.empty()) {
        home = homeFolder();
    } else {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* result = nullptr;
        if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
            home = result->pw_dir;
    }
    if (home.empty())
        return path;
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home == "/" && !rest.empty())
        return rest;
    return home + rest;
}

}
