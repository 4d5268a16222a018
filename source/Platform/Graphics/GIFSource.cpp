#include "Platform/Graphics/GIFSource.hpp"

#include "Platform/Graphics/Image.hpp"

namespace platform::graphics {

std::shared_ptr<GIFSource> GIFSource::make(ImageData data)
{
    if (!data)
        return nullptr;
    auto blocks = walkGIFBlocks(*data);
    if (!blocks)
        return nullptr;
    return std::shared_ptr<GIFSource>(new GIFSource(std::move(data), std::move(*blocks)));
}

std::optional<GIFSource::FrameProperties> GIFSource::properties(std::size_t index) const
{
    if (index >= m_blocks.frames.size())
        return std::nullopt;
    FrameProperties properties;
    if (ImageLimits::allows(m_blocks.screenWidth, m_blocks.screenHeight)) {
        properties.pixelWidth = double(m_blocks.screenWidth);
        properties.pixelHeight = double(m_blocks.screenHeight);
    }
    GIFProperties gif;
    if (auto raw = m_blocks.frames[index].delayCentiseconds) {
        const double seconds = *raw / 100.0;
        gif.unclampedDelayTime = seconds;
        gif.delayTime = seconds < 0.1 ? 0.1 : seconds;
    }
    properties.gif = gif;
    return properties;
}

std::shared_ptr<const Image> GIFSource::image(std::size_t index)
{
    if (index >= m_blocks.frames.size() || !ImageLimits::allows(m_blocks.screenWidth, m_blocks.screenHeight))
        return nullptr;
    std::lock_guard guard(m_mutex);
    // Frames build on the ones before them, so going back means starting over.
    if (!m_decoder || index < m_nextIndex) {
        m_decoder = ImageDecoder::open(m_data, {.forcedFormat = "gif", .formats = "gif", .codecs = "gif"});
        m_nextIndex = 0;
        if (!m_decoder)
            return nullptr;
    }
    std::shared_ptr<const Image> image;
    while (m_nextIndex <= index) {
        image = m_decoder->nextImage();
        if (!image) {
            // The decoder's place is unknown now; the next call starts over.
            m_decoder.reset();
            return nullptr;
        }
        ++m_nextIndex;
    }
    return image;
}

}
