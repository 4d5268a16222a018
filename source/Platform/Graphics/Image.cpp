#include "Platform/Graphics/Image.hpp"

namespace platform::graphics {

Pixel readPixel(const media::PixelBuffer& buffer, int x, int y)
{
    auto layout = media::pixelLayout(buffer.pixelFormat());
    auto* bytes = static_cast<const std::uint8_t*>(buffer.baseAddress()) + std::size_t(y) * buffer.bytesPerRow() + std::size_t(x) * 4;
    return {bytes[layout.red], bytes[layout.green], bytes[layout.blue], bytes[layout.alpha]};
}

void writePixel(media::PixelBuffer& buffer, int x, int y, Pixel pixel)
{
    auto layout = media::pixelLayout(buffer.pixelFormat());
    auto* bytes = static_cast<std::uint8_t*>(buffer.baseAddress()) + std::size_t(y) * buffer.bytesPerRow() + std::size_t(x) * 4;
    bytes[layout.red] = pixel.red;
    bytes[layout.green] = pixel.green;
    bytes[layout.blue] = pixel.blue;
    bytes[layout.alpha] = pixel.alpha;
}

std::shared_ptr<const Image> Image::make(std::shared_ptr<media::PixelBuffer> raster, std::shared_ptr<const ColorSpace> colorSpace)
{
    return std::make_shared<const Image>(std::move(raster), std::move(colorSpace));
}

std::shared_ptr<const Image> Image::makeTransparent(std::int64_t width, std::int64_t height,
    std::shared_ptr<const ColorSpace> colorSpace, media::FourCharCode pixelFormat)
{
    std::shared_ptr<media::PixelBuffer> raster;
    if (media::PixelBuffer::create(width, height, pixelFormat, nullptr, raster) != media::kCVReturnSuccess)
        return empty();
    return make(std::move(raster), std::move(colorSpace));
}

std::shared_ptr<const Image> Image::empty()
{
    static const auto image = std::make_shared<const Image>(nullptr, nullptr);
    return image;
}

const std::uint8_t* Image::data() const
{
    return m_raster ? static_cast<const std::uint8_t*>(m_raster->baseAddress()) : nullptr;
}

Pixel Image::pixel(int x, int y) const
{
    if (!m_raster || x < 0 || y < 0 || x >= width() || y >= height())
        return {};
    return readPixel(*m_raster, x, y);
}

}
