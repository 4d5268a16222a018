#pragma once

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <cstdint>
#include <memory>

namespace platform::graphics {

// One pixel unpacked from any of the 32-bit byte orders; components are
// premultiplied by alpha, as stored.
struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    friend constexpr bool operator==(const Pixel&, const Pixel&) = default;
};

// Reads or writes pixel (x, y) of a buffer, y counted from the top row.
Pixel readPixel(const media::PixelBuffer& buffer, int x, int y);
void writePixel(media::PixelBuffer& buffer, int x, int y, Pixel pixel);

// An immutable raster: premultiplied 32-bit pixels (32ARGB unless made from a
// buffer of another order) with a colour-space tag. The empty image (no pixels)
// is what drawing at a size that rounds to zero gives; callers check `isEmpty()`.
// Threads: any; nothing changes after creation.
class Image {
public:
    // Takes the raster over: whoever made it must not write into it afterwards.
    static std::shared_ptr<const Image> make(std::shared_ptr<media::PixelBuffer> raster,
        std::shared_ptr<const ColorSpace> colorSpace);
    // A transparent image of the size; the empty image for a side ≤ 0 or a size
    // too large for a pixel buffer.
    static std::shared_ptr<const Image> makeTransparent(std::int64_t width, std::int64_t height,
        std::shared_ptr<const ColorSpace> colorSpace, media::FourCharCode pixelFormat = media::kCVPixelFormatType_32ARGB);
    static std::shared_ptr<const Image> empty();

    bool isEmpty() const { return !m_raster; }
    int width() const { return m_raster ? m_raster->width() : 0; }
    int height() const { return m_raster ? m_raster->height() : 0; }
    std::size_t bytesPerRow() const { return m_raster ? m_raster->bytesPerRow() : 0; }
    media::FourCharCode pixelFormat() const { return m_raster ? m_raster->pixelFormat() : media::kCVPixelFormatType_32ARGB; }
    const std::shared_ptr<const ColorSpace>& colorSpace() const { return m_colorSpace; }
    const std::uint8_t* data() const;
    // Pixel (x, y), y counted from the top row.
    Pixel pixel(int x, int y) const;

    // The pixels, for readers of this layer; never written through.
    const std::shared_ptr<media::PixelBuffer>& raster() const { return m_raster; }

    Image(std::shared_ptr<media::PixelBuffer> raster, std::shared_ptr<const ColorSpace> colorSpace)
        : m_raster(std::move(raster)), m_colorSpace(std::move(colorSpace)) { }

private:
    std::shared_ptr<media::PixelBuffer> m_raster;
    std::shared_ptr<const ColorSpace> m_colorSpace;
};

}
