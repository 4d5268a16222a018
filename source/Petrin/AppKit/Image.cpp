#include "Petrin/AppKit/Image.hpp"

#include "Platform/Graphics/CIImage.hpp"

#include <cmath>

namespace petrin {

namespace graphics = platform::graphics;

namespace {

// Both ratios of the target to the image; the fitting size takes the smaller
// one, the filling size the larger, equal ratios give the target itself.
Size scaledSize(Size image, Size target, bool filling)
{
    double ratioWidth = target.width / image.width;
    double ratioHeight = target.height / image.height;
    bool heightLarger = ratioHeight > ratioWidth;
    bool widthLarger = ratioWidth > ratioHeight;
    if (filling)
        std::swap(heightLarger, widthLarger);
    if (heightLarger)
        return {target.width, image.height * ratioWidth};
    if (widthLarger)
        return {image.width * ratioHeight, target.height};
    return target;
}

}

Size ImageResize::size(const graphics::Image& image)
{
    return {double(image.width()), double(image.height())};
}

ImageResize::ImagePointer ImageResize::resize(const graphics::Image& image, Size target, std::optional<Quality> quality)
{
    double width = round(target.width);
    double height = round(target.height);
    if (!(width >= 1 && width <= platform::media::PixelBuffer::maximumSide) || !(height >= 1 && height <= platform::media::PixelBuffer::maximumSide)
        || image.isEmpty())
        return graphics::Image::empty();

    auto source = std::shared_ptr<const graphics::Image>(std::shared_ptr<const graphics::Image> {}, &image);
    auto recipe = graphics::CIImage::withImage(source).transformed(
        graphics::AffineTransform::scale(target.width / image.width(), target.height / image.height()),
        quality.value_or(Quality::high) == Quality::high);
    if (quality == Quality::none)
        recipe = recipe.samplingNearest();
    auto result = graphics::ImageContext::make()->createImage(recipe, graphics::Rect::make(0, 0, width, height),
        platform::media::kCVPixelFormatType_32ARGB, graphics::ColorSpace::createDeviceRGB());
    return result ? result : graphics::Image::empty();
}

ImageResize::ImagePointer ImageResize::resizeFitting(const graphics::Image& image, Size target, std::optional<Quality> quality)
{
    return resize(image, scaledSize(size(image), target, false), quality);
}

ImageResize::ImagePointer ImageResize::resizeFilling(const graphics::Image& image, Size target, std::optional<Quality> quality)
{
    return resize(image, scaledSize(size(image), target, true), quality);
}

}
