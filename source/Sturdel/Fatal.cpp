#include "Sturdel/Fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sturdel {

void fatal(std::string_view sentence)
{
    std::string line = "Fatal error: ";
    line.append(sentence);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}
