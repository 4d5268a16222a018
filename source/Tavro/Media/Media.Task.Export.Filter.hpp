#pragma once

#include "Persist/Setting/Setting.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Geometry.hpp"
#include "Platform/UI/Image.hpp"

#include <optional>

// The pieces of the export's per-frame filter: where a resized frame lands and the
// watermark badge. Pure functions over values; any thread (the badge is drawn on the
// export's queue).
namespace tavro::exportFilter {

// The move onto the layout's bounds; none when its origin is exactly (0, 0).
std::optional<platform::graphics::AffineTransform> translation(const persist::Setting::Resize::Layout& layout);

// The scale from a frame of `size` pixels onto the layout's bounds (their absolute
// sides); none when both factors are exactly 1.
std::optional<platform::graphics::AffineTransform> scale(const persist::Setting::Resize::Layout& layout, petrin::Size size);

// The badge of `image` at `pixelDensity` (none: 1): a bitmap of the image's point
// size times the density with fractions dropped, sRGB and premultiplied, holding a
// capsule of grey (white level 0.334) at opacity 0.9 with the image tinted white over
// it, drawn from the representation that best fits that pixel size. Its lower-left
// corner at (0, 0); none when there is no bitmap or no picture.
std::optional<platform::graphics::CIImage> watermark(const platform::ui::Image& image, std::optional<double> pixelDensity);

}
