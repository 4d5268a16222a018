#include "Platform/System/SharingService.hpp"

#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A stand-in `xdg-email` first on PATH that writes its arguments, NUL-separated.
class SharingService : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        auto saved = std::getenv("PATH");
        previousPath = saved ? std::optional<std::string>(saved) : std::nullopt;
        auto script = fs::path(bin.path()) / "xdg-email";
        std::ofstream(script) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"" << arguments() << ".part\"\nmv \""
                              << arguments() << ".part\" \"" << arguments() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        ::setenv("PATH", (bin.path() + ":" + previousPath.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    void TearDown() override
    {
        if (previousPath)
            ::setenv("PATH", previousPath->c_str(), 1);
    }

    std::string arguments() const { return bin.file("arguments"); }
    std::vector<std::string> received()
    {
        support::pumpUntil([&] { return fs::exists(arguments()); }, 10s);
        std::ifstream stream(arguments(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        std::vector<std::string> split;
        for (std::size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
            split.push_back(bytes.substr(begin, end - begin));
        return split;
    }

    support::TemporaryDirectory bin;
    std::optional<std::string> previousPath;
};

TEST_F(SharingService, AMessageGoesToTheMailProgramAsOneArgumentPerValue)
{
    auto service = platform::system::SharingService::composeEmail();
    service->recipients = { "Team Tavro <help@tavro.example>" };
    service->subject = "Tavro support";
    EXPECT_TRUE(service->canPerform("Hi; $(rm -rf ~) `x`"));
    ASSERT_TRUE(service->perform("Hi; $(rm -rf ~) `x`", { "/tmp/App Settings.txt", "/tmp/App Logs.txt" }));
    EXPECT_EQ(received(), (std::vector<std::string> { "--utf8", "--subject", "Tavro support", "--body", "Hi; $(rm -rf ~) `x`", "--attach",
                              "/tmp/App Settings.txt", "--attach", "/tmp/App Logs.txt", "Team Tavro <help@tavro.example>" }));
}

TEST_F(SharingService, AMessageWithANulCannotBeCarried)
{
    auto service = platform::system::SharingService::composeEmail();
    std::string message("before\0after", 12);
    EXPECT_FALSE(service->canPerform(message));
    EXPECT_FALSE(service->perform(message, {}));
}

TEST_F(SharingService, WithoutTheMailProgramThereIsNoService)
{
    ::setenv("PATH", (bin.path() + "/none").c_str(), 1);
    try {
        platform::system::SharingService::composeEmail();
        ADD_FAILURE() << "a service without xdg-email";
    } catch (const platform::system::SharingService::Error& error) {
        EXPECT_EQ(error.description(), "cannotCreateSharingService");
    }
}

}
