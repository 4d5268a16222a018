#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::graphics {
class Image;
}

namespace platform::display {

// The cursor the X server shows now (XFixes), with its hot spot and the pointer's
// root position. The pixels become an image only when the server's cursor serial
// changes; the same cursor again reuses the last image. Any thread.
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
    // How many cursor images were converted so far (tests).
    static std::uint64_t conversionCount();
};

}
