#pragma once

// What the export and transcode benchmarks share: a kept output folder under
// $TMPDIR, whole-file reads, the x264 options an H.264 stream carries, a child run
// that must succeed, and the minimum and median of a side's rounds.

#include "Support/ChildProcess.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// $TMPDIR/<name> (/tmp without TMPDIR), kept after the run.
inline std::filesystem::path outputFolder(const std::string& name)
{
    const char* temporary = std::getenv("TMPDIR");
    return std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / name;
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
