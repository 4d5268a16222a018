#pragma once

#include "Platform/Display/WindowDescription.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <optional>
#include <vector>

namespace platform::display {

// The XShape regions of one of our windows, in the window's own coordinates
// (pixels, origin at its top-left). The bounding region is where the window exists
// at all: outside it the windows below show and are what capture reads, which is
// how a selector shield leaves the selection uncovered without a compositor. The
// input region is where it takes the pointer. Any thread; a window that is gone
// only costs an ignored error.
class WindowShape {
public:
    explicit WindowShape(WindowId window) : m_window(window) { }

    // None gives the window back its whole rectangle.
    void setBounding(const std::optional<std::vector<graphics::Rect>>& rectangles);
    // An empty list lets every pointer event through to the windows below.
    void setInput(const std::optional<std::vector<graphics::Rect>>& rectangles);

    // The rectangles of `whole` outside `hole` (at most four), for the regions above.
    static std::vector<graphics::Rect> subtracting(const graphics::Rect& whole, const graphics::Rect& hole);

private:
    WindowId m_window;
};

}
