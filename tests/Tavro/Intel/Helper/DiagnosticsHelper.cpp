// A launch of the application's log forwarding for the diagnostics tests, in a process
// of its own (forwarding takes over descriptors 1 and 2). The folders come from the
// environment the test sets. Arguments, in any order:
//   print        writes a printf line, a std::cerr line, a raw write(2) line and
//                the output of a child /bin/echo
//   writers=N    two threads write numbered lines, one through the logger ("L<n>"),
//                one through printf ("P<n>"), on across the trim: until its line is in
//                the log (at most 50 000 before it), then N more; each ends with
//                "Lend<n>" / "Pend<n>" naming its last number
//   wait=MS      waits up to MS milliseconds for the trim's line
#include "Internal/Log/Logger.hpp"
#include "Shared/AppURL.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

extern char** environ;

namespace {

bool logHolds(const std::string& text)
{
    std::ifstream stream(shared::AppURL::log(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

}

int main(int argc, char** argv)
{
    bool print = false;
    long writers = 0;
    long wait = 0;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "print")
            print = true;
        else if (argument.starts_with("writers="))
            writers = std::stol(argument.substr(8));
        else if (argument.starts_with("wait="))
            wait = std::stol(argument.substr(5));
    }
    if (!tavro::Diagnostics::defaultInstance()->startLogForwarding())
        return 3;
    if (print) {
        std::printf("a printf line\n");
        std::cerr << "a cerr line" << std::endl;
        const char raw[] = "a raw write line\n";
        if (::write(2, raw, sizeof raw - 1) < 0)
            return 4;
        pid_t child = 0;
        char echo[] = "/bin/echo";
        char text[] = "a child's line";
        char* childArguments[] = { echo, text, nullptr };
        std::fflush(nullptr);
        if (::posix_spawn(&child, "/bin/echo", nullptr, nullptr, childArguments, environ) != 0)
            return 5;
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    const auto trimmed = [deadline] {
        return logHolds("Successfully trimmed old log") || std::chrono::steady_clock::now() >= deadline;
    };
    if (writers > 0) {
        // A writer that ended before the trim would have all its lines trimmed away.
        const auto writeAcrossTheTrim = [writers, &trimmed](const auto& emit) {
            constexpr long mostBefore = 50000;
            long line = 0;
            while (line < mostBefore) {
                emit(++line);
                if (line % 500 == 0 && trimmed())
                    break;
            }
            while (!trimmed())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const long last = line + writers; line < last;)
                emit(++line);
            return line;
        };
        std::thread logged([&] {
            auto last = writeAcrossTheTrim([](long line) {
                internal::Logger::defaultInstance()->logInfo([line] { return "L" + std::to_string(line); });
            });
            internal::Logger::defaultInstance()->logInfo([last] { return "Lend" + std::to_string(last); });
        });
        std::thread printed([&] {
            auto last = writeAcrossTheTrim([](long line) { std::printf("P%ld\n", line); });
            std::printf("Pend%ld\n", last);
        });
        logged.join();
        printed.join();
    }
    while (wait > 0 && !trimmed())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::fflush(nullptr);
    return 0;
}
