#pragma once

#include "Support/Process.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace packagetest {

// A movie made once per build by the ffmpeg CLI and shared by every test process:
// written under a private name, then renamed into place.
inline std::filesystem::path movie(const std::string& name, const std::vector<std::string>& options)
{
    const auto folder = std::filesystem::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Persist";
    const auto path = folder / name;
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(folder);
    const auto partial = folder / (name + ".part-" + std::to_string(::getpid()) + ".mov");
    auto arguments = options;
    arguments.push_back(partial.string());
    if (!support::ffmpeg(arguments))
        return {};
    std::filesystem::rename(partial, path);
    return path;
}

// One second of 64×48 at 10 fps in one flat colour.
inline std::filesystem::path smallMovie(const std::string& colour)
{
    return movie("small-" + colour + ".mov", { "-f", "lavfi", "-i", "color=" + colour + ":size=64x48:rate=10:duration=1", "-c:v", "mpeg4" });
}

// About 8 MiB of uncompressed 320×240 frames; `frames` makes each one different.
inline std::filesystem::path largeMovie(int frames)
{
    return movie("large-" + std::to_string(frames) + ".mov",
        { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", std::to_string(frames), "-c:v", "rawvideo", "-pix_fmt", "yuv420p" });
}

inline std::vector<std::uint8_t> contents(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(stream), {} };
}

inline void put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}
