#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace support {

// The process's peak resident size (VmHWM), in KiB; -1 when it cannot be read.
inline std::int64_t peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// Lowers the peak to the present resident size, so that a test measures only the
// growth it causes.
inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}
