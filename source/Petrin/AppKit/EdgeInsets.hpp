#pragma once

#include "Platform/Graphics/EdgeInsets.hpp"

namespace petrin {

using EdgeInsets = platform::graphics::EdgeInsets;

}
