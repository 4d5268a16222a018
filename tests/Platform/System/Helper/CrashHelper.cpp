// Configures a telemetry client on a folder, then crashes as told:
// telemetry-crash-helper <folder> null|abort|exception|divide
#include "Platform/System/Telemetry/TelemetryClient.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[gnu::noinline]] int crash(const char* mode)
{
    if (std::strcmp(mode, "null") == 0) {
        // Volatile both ways: the compiler may neither drop the store nor know the address.
        volatile int* volatile pointer = nullptr;
        *pointer = 1;
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(mode, "exception") == 0) {
        auto const home = std::getenv("HOME");
        throw std::runtime_error("boom in " + std::string(home ? home : "") + "/x");
    } else if (std::strcmp(mode, "divide") == 0) {
        // Neither operand known, so the division cannot be rewritten without the instruction.
        volatile int numerator = 7;
        volatile int zero = 0;
        volatile int result = numerator / zero;
        return result;
    }
    return 2;
}

}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    auto const client = platform::system::TelemetryClient::make({ argv[1], "", "9.9.9", true });
    client->configure("secret");
    client->startCrashes();
    client->sync();
    return crash(argv[2]);
}
