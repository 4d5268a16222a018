#pragma once

#include <string>
#include <vector>

namespace avwrap::test {

// A folder of its own for one test, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a program with an argument list (no shell) and returns its exit status.
int run(const std::vector<std::string>& arguments);
// Runs the ffmpeg CLI quietly with the given arguments; true on success.
bool ffmpeg(const std::vector<std::string>& arguments);
// Runs ffprobe and returns its standard output.
std::string ffprobe(const std::vector<std::string>& arguments);

// Everything written to standard output (file descriptor 1) while alive.
class StandardOutputCapture {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    // Stops capturing and returns what was written.
    std::string finish();

private:
    int m_savedDescriptor = -1;
    std::string m_path;
    bool m_finished = false;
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
