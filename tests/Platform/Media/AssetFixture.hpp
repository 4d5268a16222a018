#pragma once

#include "Platform/Graphics/GIFSourceFixture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace assetFixture {

// A movie made once per build by the ffmpeg CLI and shared by every test process:
// written under a private name, then renamed into place, so parallel tests never
// see half a file.
inline std::filesystem::path movie(const std::string& name, const std::vector<std::string>& options)
{
    const auto folder = std::filesystem::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Asset";
    const auto path = folder / name;
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(folder);
    const auto partial = folder / (name + ".part-" + std::to_string(::getpid()) + std::filesystem::path(name).extension().string());
    std::vector<std::string> command = {"ffmpeg", "-loglevel", "error", "-y"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(partial.string());
    if (support::run(command) != 0)
        return {};
    std::filesystem::rename(partial, path);
    return path;
}

inline const std::string pixelDensity2880x1800Over1440x1000
    = R"({"widthPixels":2880,"heightPixels":1800,"widthPoints":1440,"heightPoints":1000})";

// 2 s of 1280×720 at 30 fps in ProRes 422, the index at the front, with a pixel density.
inline std::filesystem::path proRes720p()
{
    return movie("prores-720p-2s.mov", {"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30", "-t", "2", "-pix_fmt", "yuv422p10le", "-c:v",
        "prores_aw", "-profile:v", "2", "-movflags", "use_metadata_tags+faststart", "-metadata",
        "com.apple.quicktime.pixeldensity=" + pixelDensity2880x1800Over1440x1000});
}

// The same movie cut at 40 % of its bytes: its index promises frames the file lacks.
inline std::filesystem::path truncatedProRes()
{
    const auto whole = proRes720p();
    const auto path = whole.parent_path() / "prores-720p-truncated.mov";
    if (std::filesystem::exists(path))
        return path;
    const auto partial = path.string() + ".part-" + std::to_string(::getpid());
    std::filesystem::copy_file(whole, partial, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(partial, std::filesystem::file_size(whole) * 2 / 5);
    std::filesystem::rename(partial, path);
    return path;
}

// One second of sine sound, no picture.
inline std::filesystem::path soundOnly()
{
    return movie("sound-only.mov", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le"});
}

// Two 16×16 PNG frames in a movie whose sample description claims 20000×20000: a
// header past every size cap, in a file of a few hundred bytes.
inline std::filesystem::path hugeHeaderMovie()
{
    const auto small = movie("png-16x16-2.mov", {"-f", "lavfi", "-i", "color=c=red:size=16x16:rate=10", "-frames:v", "2", "-c:v", "png"});
    const auto path = small.parent_path() / "png-claiming-20000x20000.mov";
    if (small.empty() || std::filesystem::exists(path))
        return small.empty() ? small : path;
    std::ifstream input(small, std::ios::binary);
    std::vector<char> bytes {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    const std::string type = "png ";
    auto entry = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
    if (entry == bytes.end())
        return {};
    // The visual sample entry's width and height lie 28 bytes after its type.
    for (auto at = entry + 28; at != entry + 32; at += 2) {
        at[0] = char(20000 >> 8);
        at[1] = char(20000 & 0xFF);
    }
    const auto partial = path.string() + ".part-" + std::to_string(::getpid());
    std::ofstream(partial, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::filesystem::rename(partial, path);
    return path;
}

}
