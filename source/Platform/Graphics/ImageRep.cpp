#include "Platform/Graphics/ImageRep.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"

#include <cmath>

namespace platform::graphics {

ImageRep::ImageRep(Kind kind, int pixelsWide, int pixelsHigh, Size size)
    : m_kind(kind)
    , m_pixelsWide(pixelsWide)
    , m_pixelsHigh(pixelsHigh)
    , m_size(size)
{
}

std::shared_ptr<const ImageRep> ImageRep::withImage(std::shared_ptr<const Image> image, std::optional<Size> size)
{
    if (!image)
        return nullptr;
    auto rep = std::make_shared<ImageRep>(Kind::bitmap, image->width(), image->height(),
        size.value_or(Size {double(image->width()), double(image->height())}));
    rep->m_image = std::move(image);
    return rep;
}

std::shared_ptr<const ImageRep> ImageRep::withCIImage(CIImage image)
{
    Rect extent = image.extent();
    bool finite = !extent.isNull() && !extent.isInfinite();
    int wide = finite ? int(std::ceil(extent.width() - 1e-9)) : 0;
    int high = finite ? int(std::ceil(extent.height() - 1e-9)) : 0;
    auto rep = std::make_shared<ImageRep>(Kind::ciImage, wide, high,
        finite ? Size {extent.width(), extent.height()} : Size {});
    rep->m_ciImage = std::move(image);
    return rep;
}

std::shared_ptr<const ImageRep> ImageRep::withDrawing(Size size, DrawingHandler handler)
{
    auto rep = std::make_shared<ImageRep>(Kind::drawing, 0, 0, size);
    rep->m_handler = std::move(handler);
    return rep;
}

std::shared_ptr<const Image> ImageRep::cgImage(std::optional<Size> pixelSize) const
{
    switch (m_kind) {
    case Kind::bitmap:
        return m_image;
    case Kind::ciImage: {
        Rect extent = m_ciImage.extent();
        if (extent.isEmpty() || extent.isInfinite())
            return nullptr;
        return ImageContext::make()->createImage(m_ciImage, extent, media::kCVPixelFormatType_32ARGB, m_ciImage.colorSpace());
    }
    case Kind::drawing: {
        Size size = pixelSize.value_or(m_size);
        double width = std::ceil(size.width - 1e-9);
        double height = std::ceil(size.height - 1e-9);
        if (!m_handler || !(width >= 1) || !(height >= 1) || width > media::PixelBuffer::maximumSide
            || height > media::PixelBuffer::maximumSide)
            return nullptr;
        return m_handler(int(width), int(height));
    }
    }
    return nullptr;
}

}
