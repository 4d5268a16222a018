#pragma once

#include <memory>
#include <mutex>
#include <string_view>

namespace internal {

// Where a logger's finished lines go. `write` receives one whole line, newline
// included, and is called under the logger's lock, one line at a time.
class LogWriter {
public:
    virtual ~LogWriter() = default;
    virtual void write(std::string_view line) = 0;
};

// Writes each line to a file descriptor (standard output by default) with one
// unbuffered write, so the line has reached the descriptor when `log` returns and
// lines of other writers to the same descriptor never split it.
class ConsoleWriter final : public LogWriter {
public:
    static std::shared_ptr<ConsoleWriter> make(int descriptor = 1);
    explicit ConsoleWriter(int descriptor = 1) : m_descriptor(descriptor) { }

    void write(std::string_view line) override;

    // Held around each line's write, process-wide: code that rewrites the console's
    // file (the log trim) takes it so that no line lands half way through.
    static std::mutex& consoleLock();

private:
    int m_descriptor;
};

}
