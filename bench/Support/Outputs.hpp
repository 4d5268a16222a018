#pragma once

// What the export and transcode benchmarks share: a folder of the run's own under
// $TMPDIR, whole-file reads, the x264 options an H.264 stream carries, a child run
// that must succeed, and the minimum and median of a side's rounds.

#include "Support/ChildProcess.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// A folder of this run's own, $TMPDIR/<name>-XXXXXX (/tmp without TMPDIR), so that
// two runs at once never share a file. The child processes a run starts inherit it
// through the environment; the process that made it removes it when it exits,
// unless TAVRO_BENCH_KEEP is set (to look at the outputs afterwards).
inline std::filesystem::path outputFolder(const std::string& name)
{
    static const std::filesystem::path folder = [&] {
        const std::string variable = "TAVRO_BENCH_RUN_FOLDER";
        if (const char* inherited = std::getenv(variable.c_str()); inherited && *inherited)
            return std::filesystem::path(inherited);
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = (std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / (name + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder like " + pattern);
        ::setenv(variable.c_str(), pattern.c_str(), 1);
        if (!std::getenv("TAVRO_BENCH_KEEP")) {
            static std::filesystem::path made;
            made = pattern;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// The value of `key` in the option string x264 stores in its stream ("crf" → "18.0").
inline std::string x264Option(const std::filesystem::path& path, const std::string& key)
{
    auto const bytes = readFile(path);
    auto const found = bytes.find(" " + key + "=", bytes.find("x264 - core"));
    if (found == std::string::npos)
        return {};
    auto const end = bytes.find(' ', found + 1);
    return bytes.substr(found + key.size() + 2, end - found - key.size() - 2);
}

inline ChildRun mustRun(const std::vector<std::string>& arguments)
{
    auto run = runChild(arguments, Capture::standardError);
    if (!run.succeeded)
        throw std::runtime_error(arguments.front() + " failed: " + run.output);
    return run;
}

inline double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}
