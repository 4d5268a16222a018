#pragma once

// Header-only: the binaries that use it bring Qt Core and GoogleTest themselves.

#include "EventLoop.hpp"
#include "TemporaryDirectory.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace support {

// A stand-in `xdg-email` first on PATH while alive: it writes its arguments,
// NUL-separated, to a file that `received()` reads.
class FakeMailProgram {
public:
    FakeMailProgram()
    {
        auto saved = std::getenv("PATH");
        m_previousPath = saved ? std::optional<std::string>(saved) : std::nullopt;
        auto script = std::filesystem::path(m_bin.path()) / "xdg-email";
        std::ofstream(script) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"" << arguments() << ".part\"\nmv \""
                              << arguments() << ".part\" \"" << arguments() << "\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("PATH", (m_bin.path() + ":" + m_previousPath.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~FakeMailProgram()
    {
        if (m_previousPath)
            ::setenv("PATH", m_previousPath->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FakeMailProgram(const FakeMailProgram&) = delete;
    FakeMailProgram& operator=(const FakeMailProgram&) = delete;

    // PATH without the program (nor anything else).
    void hide() const { ::setenv("PATH", (m_bin.path() + "/none").c_str(), 1); }

    // The arguments of the last run, once it has written them (bounded wait); the
    // next run writes anew.
    std::vector<std::string> received() const
    {
        pumpUntil([&] { return std::filesystem::exists(arguments()); }, std::chrono::seconds(60));
        std::ifstream stream(arguments(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        std::filesystem::remove(arguments());
        std::vector<std::string> split;
        for (std::size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
            split.push_back(bytes.substr(begin, end - begin));
        return split;
    }

private:
    std::string arguments() const { return m_bin.file("arguments"); }

    TemporaryDirectory m_bin;
    std::optional<std::string> m_previousPath;
};

}
