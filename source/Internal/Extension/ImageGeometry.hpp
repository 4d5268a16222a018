#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/Geometry.hpp"

namespace internal {

// The graphics layer keeps geometry of its own below Petrin; these move values
// across unchanged.
inline platform::graphics::Size toGraphics(petrin::Size size) { return {size.width, size.height}; }
inline platform::graphics::Rect toGraphics(const petrin::Rect& rect)
{
    return {{rect.origin.x, rect.origin.y}, {rect.size.width, rect.size.height}};
}
inline petrin::Size toPetrin(platform::graphics::Size size) { return {size.width, size.height}; }
inline petrin::Rect toPetrin(const platform::graphics::Rect& rect)
{
    return {{rect.origin.x, rect.origin.y}, {rect.size.width, rect.size.height}};
}

}
