#include "Platform/Graphics/TIFFWriter.hpp"

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/ImageDestination.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::graphics {

void writeTIFF(const CIImage& image, const std::filesystem::path& path)
{
    const Rect extent = image.extent();
    const auto width = std::int64_t(std::ceil(extent.size.width));
    const auto height = std::int64_t(std::ceil(extent.size.height));
    if (width <= 0 || height <= 0 || !std::isfinite(extent.size.width) || !std::isfinite(extent.size.height))
        throw std::runtime_error("The image has no pixels to write.");
    std::shared_ptr<media::PixelBuffer> raster;
    if (media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32RGBA, nullptr, raster) != media::kCVReturnSuccess || !raster)
        throw std::runtime_error("The image is too large to write.");
    ImageContext::make()->render(image, *raster, Rect {extent.origin, {double(width), double(height)}});

    // The renderer's pixels are premultiplied; the encoder writes TIFF's unassociated alpha.
    auto bytes = ImageDestination::tiffData(*raster);
    if (!bytes)
        throw std::runtime_error("The image cannot be encoded as TIFF.");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    file.close();
    if (!file)
        throw std::runtime_error("The file " + path.string() + " cannot be written.");
}

}
