#pragma once

#include "Petrin/AppKit/EdgeInsets.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"

#include <QColor>

#include <optional>

class QPainter;
class QPainterPath;

namespace studio {

// A shape between an outer rounded rectangle and, unless it is filled, a hole: the
// outer rectangle inset by `inset` and rounded by `innerRadius`.
struct FrameShape {
    double outerRadius = 0;
    bool filled = true;
    petrin::EdgeInsets inset;
    double innerRadius = 0;

    friend bool operator==(const FrameShape&, const FrameShape&) = default;
};

// Fills the shape over `rect` in `color` as a nine-slice: the corners are small images,
// made once per shape, colour and device scale (the painter's device pixel ratio) and
// kept, the rest plain rectangles; so a frame whose width follows the zoom builds no
// path when the zoom changes. A rectangle too small for its corners is filled as one path.
// Main thread only.
// `covered`, in the middle of a filled shape, is left out: an opaque node drawn next lies
// over it. It is to be on whole device pixels.
void drawFrame(QPainter& painter, const petrin::Rect& rect, const FrameShape& shape, const QColor& color,
    const std::optional<petrin::Rect>& covered = std::nullopt);

// The shape as one path (the hole by the odd-even rule), for the small-rectangle case.
QPainterPath framePath(const petrin::Rect& rect, const FrameShape& shape);

// How many corner images are kept; for tests.
std::size_t frameCornerCacheSize();

}
