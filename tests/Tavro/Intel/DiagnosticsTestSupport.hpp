#pragma once

#include "../Application/PreferencesTestSupport.hpp"
#include "Shared/AppURL.hpp"
#include "Support/EventLoop.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tavro::test {

// Data and cache folders of the test's own (the log and the export land there),
// on top of fresh preferences.
class DiagnosticsTest : public PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        support::EventLoop::application();
        for (auto [name, saved] : { std::pair { "XDG_DATA_HOME", &previousData }, std::pair { "XDG_CACHE_HOME", &previousCache } }) {
            auto value = std::getenv(name);
            *saved = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("XDG_DATA_HOME", (std::filesystem::path(folders.path()) / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (std::filesystem::path(folders.path()) / "cache").c_str(), 1);
    }

    void TearDown() override
    {
        for (auto [name, saved] : { std::pair { "XDG_DATA_HOME", &previousData }, std::pair { "XDG_CACHE_HOME", &previousCache } }) {
            if (*saved)
                ::setenv(name, (*saved)->c_str(), 1);
            else
                ::unsetenv(name);
        }
        PreferencesTest::TearDown();
    }

    std::filesystem::path log() const { return shared::AppURL::log(); }
    void writeLog(const std::string& bytes) const
    {
        std::filesystem::create_directories(log().parent_path());
        std::ofstream(log(), std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    support::TemporaryDirectory folders;

private:
    std::optional<std::string> previousData;
    std::optional<std::string> previousCache;
};

// "1\n2\n…\n<count>", so that the file holds `count` lines when `trailingBreak` is off.
inline std::string numberedLines(std::size_t count, const std::string& separator = "\n")
{
    std::string text;
    for (std::size_t line = 1; line <= count; ++line) {
        if (line > 1)
            text += separator;
        text += std::to_string(line);
    }
    return text;
}

}
