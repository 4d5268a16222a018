#include "Internal/Log/LogWriter.hpp"

#include <cerrno>

#include <unistd.h>

namespace internal {

std::shared_ptr<ConsoleWriter> ConsoleWriter::make(int descriptor)
{
    return std::make_shared<ConsoleWriter>(descriptor);
}

std::mutex& ConsoleWriter::consoleLock()
{
    static std::mutex lock;
    return lock;
}

void ConsoleWriter::write(std::string_view line)
{
    std::lock_guard guard(consoleLock());
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(m_descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // logging reports nothing
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}
