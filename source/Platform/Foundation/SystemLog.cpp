#include "Platform/Foundation/SystemLog.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace platform::foundation {

void systemLog(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}
