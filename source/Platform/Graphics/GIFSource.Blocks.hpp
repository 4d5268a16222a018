#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::graphics {

// The block structure of a GIF file, read without decoding any pixels: the logical
// screen and, per image, its rectangle and the raw delay of the Graphic Control
// Extension that precedes it. Neither FFmpeg's demuxer nor Qt's reader keeps raw
// delays, so this walk is the one place that knows them.
struct GIFBlocks {
    struct Frame {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        // Hundredths of a second, when a Graphic Control Extension precedes the image.
        std::optional<int> delayCentiseconds;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    int screenWidth = 0;
    int screenHeight = 0;
    // Only images whose data is complete; a truncated last image is left out.
    std::vector<Frame> frames;
    // True when the trailer was reached; false for a file cut short or followed by
    // bytes that are no GIF block.
    bool isComplete = false;
    // True when the data ends inside an image (its descriptor, colour table or pixel
    // data): that image was promised and cannot be shown. A file that simply ends
    // after a complete image, without a trailer, is not cut.
    bool endsInsideAnImage = false;
};

// Walks the blocks of `data`. Nothing when the data does not start with a GIF
// signature and a whole logical screen descriptor (with its global colour table).
// Never reads outside `data`, whatever it holds.
std::optional<GIFBlocks> walkGIFBlocks(std::span<const std::uint8_t> data);

}
