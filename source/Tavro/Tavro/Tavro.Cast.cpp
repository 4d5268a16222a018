#include "Tavro/Tavro/Tavro.Cast.hpp"

#include "Sturdel/Fatal.hpp"

namespace tavro::detail {

void failedCast(const char* actual, const char* declared)
{
    sturdel::fatal("Could not cast value of type '" + std::string(actual) + "' to '" + declared + "'.");
}

}
