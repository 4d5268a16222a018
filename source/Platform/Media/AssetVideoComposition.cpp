#include "Platform/Media/AssetVideoComposition.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"

#include <cmath>
#include <cstring>

namespace platform::media {

std::shared_ptr<PixelBuffer> VideoComposition::renderFrame(const MediaTime& time, PixelBufferPool& pool)
{
    std::shared_ptr<PixelBuffer> buffer;
    if (pool.createPixelBuffer(buffer) != kCVReturnSuccess || !buffer)
        throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "No pixel buffer can be taken from the pool.");
    buffer->lockBaseAddress();
    bool drawn = false;
    try {
        drawn = renderFrame(time, *buffer);
    } catch (...) {
        buffer->unlockBaseAddress();
        throw;
    }
    buffer->unlockBaseAddress();
    return drawn ? buffer : nullptr;
}

std::shared_ptr<StubVideoComposition> StubVideoComposition::make(AssetSize renderSize, MediaTime frameDuration)
{
    return std::shared_ptr<StubVideoComposition>(new StubVideoComposition(renderSize, frameDuration));
}

bool StubVideoComposition::renderFrame(const MediaTime& time, PixelBuffer& destination)
{
    if (m_withheld > 0) {
        --m_withheld;
        return false;
    }
    const double frames = time.seconds() / m_frameDuration.seconds();
    const auto level = std::uint8_t(std::llround(frames) % 256);
    const PixelLayout layout = pixelLayout(destination.pixelFormat());
    for (int y = 0; y < destination.height(); ++y) {
        auto* row = static_cast<std::uint8_t*>(destination.baseAddress()) + std::size_t(y) * destination.bytesPerRow();
        for (int x = 0; x < destination.width(); ++x) {
            row[x * 4 + layout.alpha] = 255;
            row[x * 4 + layout.red] = level;
            row[x * 4 + layout.green] = level;
            row[x * 4 + layout.blue] = level;
        }
    }
    ++m_renderedFrames;
    return true;
}

}
