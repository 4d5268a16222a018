#pragma once

#include "Platform/Display/WindowDescription.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::graphics {
class Image;
}

namespace platform::display {

// Options of a window image, numbered as the system's image options.
namespace WindowImageOption {
inline constexpr std::uint32_t defaultOptions = 0;
inline constexpr std::uint32_t boundsIgnoreFraming = 1;
inline constexpr std::uint32_t shouldBeOpaque = 2;
inline constexpr std::uint32_t onlyShadows = 4;
inline constexpr std::uint32_t bestResolution = 8;
inline constexpr std::uint32_t nominalResolution = 16;
}

// How areas are read. Every program read takes the defaults; tests and benchmarks
// compare the ways.
struct ScreenCaptureReading {
    // Off: areas are read with plain GetImage into a pooled buffer, never over a
    // shared segment.
    bool sharedMemory = true;
    // Off: areas of the root go through ShmGetImage even where Render could draw
    // them into a segment.
    bool rootIntoSegments = true;
};

// Pixels from the X server as 'BGRA' images (premultiplied; alpha 255 wherever the
// source has none, and everywhere when opacity is asked).
// - An area of the root is drawn by the server into a ring of shared segments
//   (Render into a shared 32-bit pixmap: one pass that also sets alpha; ShmGetImage
//   where that is missing) and the image lies over the segment itself. A segment is used again only once the
//   last reference to the image's raster has gone: a held image never changes, and
//   while images are held the ring grows (free segments beyond a few are detached).
//   The read is widened to whole 16 pixels so that rows keep a pixel buffer's
//   alignment; where the drawable is too narrow for that, or the server lacks SHM,
//   the pixels are copied into a pooled buffer. No allocation per call once warm.
// - A window alone is read from its Composite pixmap: the root's child holding it
//   (its manager's frame with title bar and edges, when it has one, as the user
//   sees the window) is redirected automatically on first use, so the server keeps
//   its pixels whatever lies in front while still showing it. X pixmaps hold no
//   shadow, so `boundsIgnoreFraming` changes nothing.
// - A list of windows is drawn back to front over opaque black, the image as large
//   as the area; only what lies on the root is drawn, so a window partly off the
//   screen keeps its place and the rest stays black.
// Any thread; calls may overlap.
class ScreenCapture {
public:
    using Reading = ScreenCaptureReading;

    // `area` in window-server coordinates; `Rect::infinite()` is the whole desktop,
    // and with a window the null rectangle is that window's own bounds. A window
    // with the including-window option alone gives that window; anything else the
    // screen's contents. None when the area misses the root or the window is gone.
    static std::shared_ptr<const graphics::Image> image(const graphics::Rect& area, std::uint32_t listOptions,
        WindowId window, std::uint32_t imageOptions, Reading reading = {});
    // Window 0 stands for nothing; the area defaults as above.
    static std::shared_ptr<const graphics::Image> image(const graphics::Rect& area, const std::vector<WindowId>& windows,
        std::uint32_t imageOptions, Reading reading = {});

    // Tests and benchmarks: count the segments made, and tell whether an image lies
    // over a shared segment.
    static std::size_t sharedSegmentCount();
    static bool isOverSharedSegment(const graphics::Image& image);
};

}
