#pragma once

#include "Platform/System/Telemetry/CrashReport.pb-c.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace telemetry_test {

// Runs the crash helper on `folder`; its wait status.
inline int runCrashHelper(const std::filesystem::path& folder, const char* mode)
{
    std::string const program = TAVRO_CRASH_HELPER;
    std::string const path = folder.string();
    char* arguments[] = { const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), const_cast<char*>(mode), nullptr };
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

inline std::vector<std::filesystem::path> crashFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".crash")
            files.push_back(entry.path());
    }
    return files;
}

using Report = std::unique_ptr<Telemetry__CrashReport, void (*)(Telemetry__CrashReport*)>;

inline Report decode(const std::string& bytes)
{
    return Report(telemetry__crash_report__unpack(nullptr, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data())),
        [](Telemetry__CrashReport* report) {
            if (report)
                telemetry__crash_report__free_unpacked(report, nullptr);
        });
}

inline std::string contents(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

}
