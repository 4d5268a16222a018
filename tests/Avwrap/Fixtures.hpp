#pragma once

#include "Support/OutputCapture.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <string>
#include <vector>

namespace avwrap::test {

using support::TemporaryDirectory;
using support::run;
using support::ffmpeg;
using support::ffprobe;

// Everything written to standard output (file descriptor 1) while alive.
struct StandardOutputCapture : support::OutputCapture {
    StandardOutputCapture() : OutputCapture(Stream::standardOutput) { }
};

std::size_t countOccurrences(const std::string& text, const std::string& part);

}

#include "Avwrap/Frame.hpp"

#include <cstdint>
#include <memory>

namespace avwrap::test {

// A packed 32-bit frame (argb, rgba, bgra …) whose colours depend on `seed`.
std::shared_ptr<Frame> makePackedFrame(int width, int height, PixelFormat format, std::int64_t pts, int seed);
// A yuv420p frame whose planes depend on `seed`.
std::shared_ptr<Frame> makePlanarFrame(int width, int height, std::int64_t pts, int seed);

}
