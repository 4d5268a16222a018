#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <optional>
#include <vector>

namespace studio {

// The strip of equal preview cells a track's previews are laid out in, anchored at the
// source's time zero. `sourceSecond` is pixels per source second, `previewHeight` the
// strip's height in pixels, `pixelWidth` × `pixelHeight` the source's size in pixels.
// Writes the cells' times (the middle of each cell's stretch; a last, shorter cell at
// the duration) into `times`, reusing its storage, and returns one cell's size in
// pixels. Nothing, with `times` emptied, for a length, height or source size of 0 or
// a duration that is not finite.
std::optional<petrin::Size> layoutPreviewCells(double sourceSecond, double previewHeight, double pixelWidth, double pixelHeight,
    double duration, std::vector<double>& times);

}
