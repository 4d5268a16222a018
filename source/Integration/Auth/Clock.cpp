#include "Integration/Auth/Clock.hpp"

namespace integration {

Date Clock::now()
{
    return std::chrono::system_clock::now();
}

}
