#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shared::test {

// Runs the current test again in a child process as the user nobody (through
// setpriv), for checks that root would pass through (a read-only folder); the
// child's exit status, or nothing when root cannot be dropped here.
inline std::optional<int> rerunWithoutRoot()
{
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        return std::nullopt;
    auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string const filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::error_code error;
    std::string const program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return std::nullopt;
    char const* arguments[] = { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program.c_str(), filter.c_str(), nullptr };
    pid_t child = 0;
    if (::posix_spawn(&child, arguments[0], nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// HOME in a folder of the test's own, with the XDG folders unset; restored afterwards.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            auto value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", home.path().c_str(), 1);
    }

    void TearDown() override
    {
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    support::TemporaryDirectory home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}
