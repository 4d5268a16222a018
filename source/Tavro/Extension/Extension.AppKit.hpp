#pragma once

#include "Platform/UI/Cursor.hpp"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <optional>

class QTextDocument;

namespace tavro {

// The application's animation constants, settable (main thread).
inline double animationFactor = 1.0;
// Seconds of a standard animation.
inline double animationDuration = 0.15;
// Seconds of a cross-fade: three quarters of a standard animation.
inline double animationCrossfade = animationDuration * 0.75;

// A grey of white level 1 − `black`: 0 is white, 1 is black.
QColor colorWithBlack(double black, double alpha = 1);

// A path and the width its outline is stroked with.
struct BezierPath {
    QPainterPath path;
    double lineWidth = 1;

    // An empty path stroked `lineWidth` wide.
    static BezierPath withLineWidth(double lineWidth);
    // A rectangle whose corners are rounded by `radius` on both axes.
    static BezierPath roundedRect(const QRectF& rect, double radius);
};

// A copy of `text` underlined once over its whole length; `text` is left as it was.
// Attributed text is a QTextDocument (fonts, colours, links as anchors, alignment per
// block), shared. Main thread (a QTextDocument is a QObject).
std::shared_ptr<QTextDocument> underlined(const std::shared_ptr<const QTextDocument>& text);

// The application's own cursor over whatever else shows one: the first override
// remembers the cursor it replaced, later ones keep that memory, and clearing the
// override brings the remembered cursor back only when nobody changed the cursor in
// between. One process-wide record, made on first use; each single read or write of
// its two cells is a critical section under its one lock, the setter as a whole is
// not atomic: callers use it on the main thread.
struct CursorOverride {
    static std::optional<platform::ui::Cursor> defaultCursor();
    static void setDefaultCursor(std::optional<platform::ui::Cursor> cursor);
};

}
