#pragma once

#include "Support/Process.hpp"

#include <filesystem>
#include <string>

#include <unistd.h>

namespace tavrotest {

// 2 s of 640×360 at 30 fps in ProRes 422: four flat quadrants (red, lime, blue, white
// from the top left, row by row) and a 40×40 yellow square at y 160 whose left edge
// lies at x = 8·n in frame n. Made once per build.
inline std::filesystem::path quadrantMovie()
{
    namespace fs = std::filesystem;
    auto const folder = fs::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Tavro";
    auto const path = folder / "quadrant-square-640x360.mov";
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    auto const partial = folder / ("quadrant-square-640x360.part-" + std::to_string(::getpid()) + ".mov");
    const std::string graph = "color=c=white:s=640x360:r=30:d=2,"
                              "drawbox=x=0:y=0:w=320:h=180:c=red:t=fill,"
                              "drawbox=x=320:y=0:w=320:h=180:c=lime:t=fill,"
                              "drawbox=x=0:y=180:w=320:h=180:c=blue:t=fill[ground];"
                              "color=c=yellow:s=40x40:r=30:d=2[square];"
                              // From the time: the overlay's frame count starts at 1.
                              "[ground][square]overlay=x=240*t:y=160:shortest=1";
    if (!support::ffmpeg({ "-filter_complex", graph, "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le", partial.string() }))
        return {};
    fs::rename(partial, path);
    return path;
}

}
