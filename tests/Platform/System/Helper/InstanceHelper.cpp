// A running copy for the instance tests: registers the identifier it is given in the
// environment's instances folder, then answers commands on standard input, one a line.
//   list    -> "<pid> <identifier>" per listed copy, then "end"
//   current -> "<pid> <identifier>"
//   exit    -> a normal exit
#include "Platform/System/RunningApplications.hpp"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    using platform::system::RunningApplications;
    if (argc != 2)
        return 2;
    auto applications = RunningApplications::shared();
    std::cout << (applications->registerCurrent(argv[1]) ? "registered" : "refused") << std::endl;
    auto line = std::string();
    auto print = [](const platform::system::RunningApplication& entry) {
        std::cout << entry.processIdentifier << " " << entry.bundleIdentifier.value_or("-") << "\n";
    };
    while (std::getline(std::cin, line)) {
        if (line == "list") {
            for (const auto& entry : applications->runningApplications())
                print(entry);
            std::cout << "end" << std::endl;
        } else if (line == "current") {
            print(applications->current());
            std::cout.flush();
        } else if (line == "exit") {
            return 0;
        }
    }
    return 0;
}
