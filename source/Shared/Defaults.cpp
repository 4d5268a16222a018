#include "Shared/Defaults.hpp"

namespace shared {

std::string supportAddress()
{
    return TAVRO_SUPPORT_ADDRESS;
}

}
