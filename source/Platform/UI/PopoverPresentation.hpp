#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace platform::ui {

// AppKit's raw values. In our y-down space minY is below the anchor and maxY above it.
enum class RectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };
// applicationDefined: closed only by code; transient: also by a press outside it,
// Escape and the application losing activation; semitransient: by a press in its
// anchor's window outside it and by Escape.
enum class PopoverBehavior { applicationDefined = 0, transient = 1, semitransient = 2 };

// Where a controller presented as a popover points: `rect` of `view`.
struct PopoverPresentation {
    QRect rect;
    QPointer<QWidget> view;
    RectEdge edge = RectEdge::minY;
    PopoverBehavior behavior = PopoverBehavior::transient;
};

}
