#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <QCursor>
#include <QImage>

#include <optional>
#include <string_view>
#include <utility>

namespace vistrel {

// The handles of an area selection under the pointer, and the selector's cursors.
// Global coordinates: the top of a rectangle is its maximum y. The hit test and the
// distances are pure; the cursors may be made from any thread, once each.
class ScreenSelectorMouseManager {
public:
    enum class SelectionAttribute { origin, topLeft, topRight, bottomLeft, bottomRight, left, right, top, bottom };
    using Segment = std::pair<petrin::Point, petrin::Point>;

    // The handle of `rect` under `point`: inside an 8-point band round the outline a
    // corner or edge, the inner part (only above 16×16) the origin; else none.
    static std::optional<SelectionAttribute> attribute(const petrin::Rect& rect, petrin::Point point);
    // The handle's point: corners and edge centres.
    static petrin::Point handlePoint(const petrin::Rect& rect, SelectionAttribute attribute);
    // From `from` to `to` when within `limit` (and inside the square box of half-side `limit`).
    static std::optional<double> distance(petrin::Point from, petrin::Point to, double limit);
    // From `from` to an axis-aligned segment beside it, when within `limit`; none for
    // a slanted or zero-length segment or a point beyond the ends.
    static std::optional<double> distance(petrin::Point from, const Segment& segment, double limit);

    // The cursor of each handle and of each mode, made once and kept.
    static const QCursor& cursor(SelectionAttribute attribute);
    static const QCursor& cursor(ScreenSelection::Mode mode);
};

// The selector's cursors, each read making a new one from the application's image
// of that name (a missing image stops the program).
struct SelectorCursors {
    static QCursor topLeftBottomRightArrow();
    static QCursor topRightBottomLeftArrow();
    static QCursor topBottomArrow();
    static QCursor leftRightArrow();
    static QCursor crosshair();
    static QCursor camera();
    // The named cursor image: "Cursor.Arrow.TopLeftBottomRight", "Cursor.Arrow.TopRightBottomLeft",
    // "Cursor.Arrow.TopBottom", "Cursor.Arrow.LeftRight", "Cursor.Crosshair", "Cursor.Camera".
    static QImage image(std::string_view name);
};

}
