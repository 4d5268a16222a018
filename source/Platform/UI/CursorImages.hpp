#pragma once

#include <QImage>

#include <string_view>

namespace platform::ui {

// The application's cursor images, drawn once in code and looked up by name:
// "Cursor.Arrow.TopLeftBottomRight", "Cursor.Arrow.TopRightBottomLeft",
// "Cursor.Arrow.TopBottom", "Cursor.Arrow.LeftRight", "Cursor.Crosshair",
// "Cursor.Camera". A missing name stops the program.
QImage cursorImage(std::string_view name);

}
