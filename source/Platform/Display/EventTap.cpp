#include "Platform/Display/EventTap.hpp"

namespace platform::display {

std::unique_ptr<EventTap> EventTap::create(Location, Placement, Options, std::uint64_t, Handler)
{
    return nullptr;
}

}
