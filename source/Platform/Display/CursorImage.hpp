#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::graphics {
class Image;
}

namespace platform::display {

// The cursor the X server shows now (XFixes), with its hot spot and the pointer's
// root position. The server is asked for the cursor's picture only after it
// reported a change of the displayed cursor, and for the pointer's position only
// after the pointer moved (XInput 2 raw motion; every call where the server has no
// raw events); otherwise the last answer is given again without a request. The
// pixels become an image only when the cursor serial changes. Any thread.
struct CursorImage {
    std::shared_ptr<const graphics::Image> image;
    // From the image's top-left, y down, in pixels.
    int hotX = 0;
    int hotY = 0;
    // The pointer in root space.
    int rootX = 0;
    int rootY = 0;
    std::uint32_t serial = 0;

    // None without XFixes or a readable cursor.
    static std::optional<CursorImage> current();
    // How many cursor images were converted, cursor pictures asked of the server
    // and pointer positions asked so far (tests, benchmarks).
    static std::uint64_t conversionCount();
    static std::uint64_t imageRequestCount();
    static std::uint64_t pointerQueryCount();
};

}
