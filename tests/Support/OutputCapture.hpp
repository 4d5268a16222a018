#pragma once

#include <functional>
#include <string>

namespace support {

// Everything the process writes to its standard output or standard error while
// the capture is alive: stdio and direct writes to the descriptor alike, from any
// thread (the descriptor itself is redirected into a temporary file).
class OutputCapture {
public:
    enum class Stream { standardOutput = 1, standardError = 2 };

    explicit OutputCapture(Stream stream = Stream::standardError);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Stops capturing and returns what was written; later calls return nothing.
    std::string finish();

private:
    int m_descriptor;
    int m_savedDescriptor = -1;
    std::string m_path;
    bool m_finished = false;
};

// What the process writes to standard error while `body` runs.
std::string capturedStandardError(const std::function<void()>& body);

}
