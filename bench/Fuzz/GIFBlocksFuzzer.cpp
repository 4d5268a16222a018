// Feeds arbitrary bytes to the GIF block walker: it must never read outside the
// data, and what it reports must stay within what the data can hold.

#include "Platform/Graphics/GIFSource.Blocks.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto blocks = platform::graphics::walkGIFBlocks({data, size});
    if (!blocks)
        return 0;
    // Every image takes at least its descriptor, code size and terminator.
    if (blocks->frames.size() * 12 > size)
        std::abort();
    for (const auto& frame : blocks->frames)
        if (frame.width < 0 || frame.width > 0xFFFF || frame.height < 0 || frame.height > 0xFFFF
            || (frame.delayCentiseconds && (*frame.delayCentiseconds < 0 || *frame.delayCentiseconds > 0xFFFF)))
            std::abort();
    return 0;
}
