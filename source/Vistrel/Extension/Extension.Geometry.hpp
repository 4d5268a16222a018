#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/Geometry.hpp"

namespace vistrel {

// The platform layer keeps a geometry of its own below Petrin; these cross the seam.
inline petrin::Point toPetrin(platform::graphics::Point p) { return {p.x, p.y}; }
inline petrin::Size toPetrin(platform::graphics::Size s) { return {s.width, s.height}; }
inline petrin::Rect toPetrin(const platform::graphics::Rect& r) { return {toPetrin(r.origin), toPetrin(r.size)}; }
inline platform::graphics::Point toGraphics(petrin::Point p) { return {p.x, p.y}; }
inline platform::graphics::Size toGraphics(petrin::Size s) { return {s.width, s.height}; }
inline platform::graphics::Rect toGraphics(const petrin::Rect& r) { return {toGraphics(r.origin), toGraphics(r.size)}; }

}
