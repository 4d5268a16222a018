#pragma once

#include "Platform/Graphics/GIFSource.Blocks.hpp"
#include "Platform/Graphics/ImageSource.Decoder.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::graphics {

class Image;

// An image source over the bytes of a GIF file: the frame count and per-frame
// properties come from our own walk over the file's blocks, the pixels from FFmpeg's
// GIF decoder (restricted to the gif demuxer and decoder), which composites each
// frame onto the logical screen with the previous frame's disposal applied.
//
// Threads: any. The decoder's position is guarded by the source's mutex, so several
// readers may share one source; asking for the frames in order decodes each once.
class GIFSource {
public:
    // The type the source reports, as the platform names GIF.
    static constexpr const char* gifType = "com.compuserve.gif";

    struct GIFProperties {
        // Raw delay / 100, present with a Graphic Control Extension.
        std::optional<double> unclampedDelayTime;
        // The same, raised to 0.1 s when shorter.
        std::optional<double> delayTime;
    };
    struct FrameProperties {
        // The logical screen, which every decoded frame fills.
        std::optional<double> pixelWidth;
        std::optional<double> pixelHeight;
        std::optional<GIFProperties> gif;
    };

    // Nothing when the bytes are no GIF (signature, logical screen descriptor).
    static std::shared_ptr<GIFSource> make(ImageData data);

    std::string type() const { return gifType; }
    std::size_t count() const { return m_blocks.frames.size(); }
    // Nothing for an index out of range. The pixel size is left out when the
    // logical screen is empty or over the size limits.
    std::optional<FrameProperties> properties(std::size_t index) const;
    // Frame `index` composited as shown; nothing when it cannot be decoded.
    std::shared_ptr<const Image> image(std::size_t index);

    const GIFBlocks& blocks() const { return m_blocks; }

private:
    GIFSource(ImageData data, GIFBlocks blocks) : m_data(std::move(data)), m_blocks(std::move(blocks)) { }

    ImageData m_data;
    GIFBlocks m_blocks;
    std::mutex m_mutex;
    std::unique_ptr<ImageDecoder> m_decoder;
    // The index of the frame the decoder gives next.
    std::size_t m_nextIndex = 0;
};

}
