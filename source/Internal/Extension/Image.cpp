#include "Internal/Extension/Image.hpp"

#include "Internal/Extension/ColorSpace.hpp"
#include "Internal/Extension/ImageGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace internal {

namespace graphics = platform::graphics;
namespace media = platform::media;

namespace {

// The image scaled to exactly width × height, high quality.
ImagePointer redraw(const graphics::Image& image, int width, int height)
{
    if (image.width() == width && image.height() == height)
        return nullptr;
    auto recipe = graphics::CIImage::withImage(std::shared_ptr<const graphics::Image>(std::shared_ptr<const graphics::Image> {}, &image))
                      .transformed(graphics::AffineTransform::scale(double(width) / image.width(), double(height) / image.height()), true);
    return graphics::ImageContext::make()->createImage(recipe, graphics::Rect::make(0, 0, width, height),
        media::kCVPixelFormatType_32ARGB, image.colorSpace());
}

std::uint8_t unit(double value)
{
    return std::uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}

MultiImagePointer NSImage::make(const std::vector<ImageRepPointer>& representations)
{
    auto image = graphics::MultiImage::make();
    image->addRepresentations(representations);
    return image;
}

MultiImagePointer NSImage::make(graphics::CIImage ciImage, std::optional<petrin::Size> size)
{
    auto image = graphics::MultiImage::make(toGraphics(size.value_or(petrin::Size {0, 0})));
    image->addRepresentation(graphics::ImageRep::withCIImage(std::move(ciImage)));
    return image;
}

ImageRepPointer NSImage::representation(const graphics::MultiImage& image, petrin::Size size)
{
    return image.bestRepresentation(toGraphics(size));
}

ImageRepPointer NSImage::representation(const graphics::MultiImage& image, double scaleFactor)
{
    return representation(image, toPetrin(image.size()) * scaleFactor);
}

ImagePointer NSImage::cgImage(const graphics::MultiImage& image, double scaleFactor)
{
    auto chosen = representation(image, scaleFactor);
    return chosen ? chosen->cgImage() : nullptr;
}

ImagePointer NSImage::cgImage(const graphics::MultiImage& image, std::optional<bool> unscaled)
{
    if (unscaled.value_or(false))
        return cgImage(image, 1.0);
    return cgImage(image, static_cast<const petrin::Rect*>(nullptr));
}

ImagePointer NSImage::cgImage(const graphics::MultiImage& image, const petrin::Rect* proposedRect)
{
    if (!proposedRect)
        return image.cgImage(nullptr);
    graphics::Rect rect = toGraphics(*proposedRect);
    return image.cgImage(&rect);
}

MultiImagePointer NSImage::tint(const std::shared_ptr<const graphics::MultiImage>& image, graphics::Color color)
{
    graphics::Size size = image ? image->size() : graphics::Size {};
    return graphics::MultiImage::withDrawing(size, [image, color](int width, int height) -> ImagePointer {
        if (!image)
            return nullptr;
        graphics::Rect rect = graphics::Rect::make(0, 0, width, height);
        auto source = image->cgImage(&rect);
        if (!source || source->isEmpty())
            return nullptr;
        if (auto scaled = redraw(*source, width, height))
            source = scaled;
        if (!source)
            return nullptr;
        std::shared_ptr<media::PixelBuffer> raster;
        if (media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32ARGB, nullptr, raster) != media::kCVReturnSuccess)
            return nullptr;
        // The receiver copied at the colour's opacity, then the colour laid
        // over it source-atop: alpha stays the copied pixel's.
        double opacity = std::clamp(color.alpha, 0.0, 1.0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                graphics::Pixel pixel = source->pixel(x, y);
                double alpha = pixel.alpha / 255.0 * opacity;
                auto blend = [&](double tint, std::uint8_t own) {
                    return tint * opacity * alpha + own / 255.0 * opacity * (1 - opacity);
                };
                graphics::writePixel(*raster, x, y,
                    {unit(blend(color.red, pixel.red)), unit(blend(color.green, pixel.green)),
                        unit(blend(color.blue, pixel.blue)), unit(alpha)});
            }
        }
        return graphics::Image::make(std::move(raster), source->colorSpace());
    });
}

MultiImagePointer NSImage::filling(const graphics::MultiImage& image, petrin::Size size)
{
    auto pixels = cgImage(image, std::optional<bool>());
    if (!pixels)
        return nullptr;
    auto filled = CGImage::filling(*pixels, size);
    auto result = graphics::MultiImage::make(toGraphics(size));
    result->addRepresentation(graphics::ImageRep::withImage(filled, toGraphics(size)));
    return result;
}

petrin::Size CGImage::size(const graphics::Image& image)
{
    return {double(image.width()), double(image.height())};
}

ImagePointer CGImage::filling(const graphics::Image& image, petrin::Size aspect)
{
    auto colorSpace = image.colorSpace() ? image.colorSpace() : CGColorSpace::shared().sRGB;
    if (!(std::abs(aspect.width) < 1e9) || !(std::abs(aspect.height) < 1e9))
        return graphics::Image::empty();
    auto width = std::int64_t(std::trunc(aspect.width));
    auto height = std::int64_t(std::trunc(aspect.height));
    if (width <= 0 || height <= 0 || image.isEmpty())
        return graphics::Image::empty();
    petrin::Rect box {{0, 0}, aspect};
    petrin::Rect placed = size(image).filling(box);
    auto recipe = graphics::CIImage::withImage(std::shared_ptr<const graphics::Image>(std::shared_ptr<const graphics::Image> {}, &image))
                      .transformed(graphics::AffineTransform::scale(placed.size.width / image.width(), placed.size.height / image.height())
                                       .concatenating(graphics::AffineTransform::translation(placed.origin.x, placed.origin.y)),
                          true);
    auto result = graphics::ImageContext::make()->createImage(recipe, graphics::Rect::make(0, 0, double(width), double(height)),
        media::kCVPixelFormatType_32ARGB, colorSpace);
    return result ? result : graphics::Image::empty();
}

ImagePointer CGImage::create(const graphics::ImageContext& context, const graphics::CIImage& image,
    std::shared_ptr<const graphics::ColorSpace> colorSpace)
{
    if (auto backing = image.cgImage()) {
        if (!colorSpace || graphics::sameColorSpace(colorSpace, backing->colorSpace()))
            return backing;
    }
    return context.createImage(image, image.extent(), media::kCVPixelFormatType_32RGBA, std::move(colorSpace));
}

ImagePointer CGImage::draw(std::int64_t width, std::int64_t height, std::shared_ptr<const graphics::ColorSpace> space,
    bool flipped, const DrawingBlock& block)
{
    if (width <= 0 || height <= 0 || width > media::PixelBuffer::maximumSide || height > media::PixelBuffer::maximumSide)
        return graphics::Image::empty();
    if (!space)
        space = CGColorSpace::shared().sRGB;
    return graphics::GraphicsContext::draw(int(width), int(height), std::move(space), flipped,
        [&block](graphics::GraphicsContext& context, graphics::Rect rect) { block(context, toPetrin(rect)); });
}

ImagePointer CGImage::draw(petrin::Size size, bool flipped, const DrawingBlock& block)
{
    double width = petrin::round(size.width);
    double height = petrin::round(size.height);
    if (!(std::abs(width) < 1e9) || !(std::abs(height) < 1e9))
        return graphics::Image::empty();
    return draw(std::int64_t(width), std::int64_t(height), nullptr, flipped, block);
}

graphics::CIImage CIImage::filling(const graphics::CIImage& image, petrin::Size size)
{
    graphics::Rect extent = image.extent();
    petrin::Size extentSize {extent.width(), extent.height()};
    petrin::Size fill = extentSize.filling(size);
    double scaleX = fill.width / extentSize.width;
    double scaleY = fill.height / extentSize.height;
    auto scaled = image.transformed(graphics::AffineTransform::scale(scaleX, scaleY), true);
    graphics::Rect scaledExtent = scaled.extent();
    if (petrin::Size {scaledExtent.width(), scaledExtent.height()} == petrin::ceil(size))
        return scaled;
    petrin::Rect rect = petrin::Rect {{0, 0}, size}.centeredIn(toPetrin(scaledExtent));
    return scaled.transformed(graphics::AffineTransform::translation(-rect.origin.x, -rect.origin.y))
        .cropped(graphics::Rect::make(0, 0, size.width, size.height));
}

}
