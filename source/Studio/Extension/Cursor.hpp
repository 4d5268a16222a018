#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/UI/Cursor.hpp"

#include <QCursor>

namespace studio::cursor {

// The timeline's trim-handle and cut-tool cursors, each made once per process on
// first use (main thread) from the application's image of that name, drawn at 2×.
// A missing image gives the arrow cursor.
const QCursor& trimLeftMid();
const QCursor& trimLeftEnd();
const QCursor& trimRightMid();
const QCursor& trimRightEnd();
const QCursor& blade();

// The hot spot in points from the image's top-left corner. Qt's X11 cursors take
// the pixmap's pixels and the hot spot as given, so a 2× cursor carries its hot
// spot in pixels: (27, 27) is the (13.5, 13.5) of the trim cursors.
petrin::Point hotSpotInPoints(const QCursor& cursor);

// The same cursors as the timeline actions hand them on, each made once from the same
// picture and hot spot, so that an action setting one twice changes nothing.
const platform::ui::Cursor& trimLeftMidCursor();
const platform::ui::Cursor& trimLeftEndCursor();
const platform::ui::Cursor& trimRightMidCursor();
const platform::ui::Cursor& trimRightEndCursor();
const platform::ui::Cursor& bladeCursor();

}
