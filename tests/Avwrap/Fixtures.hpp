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
