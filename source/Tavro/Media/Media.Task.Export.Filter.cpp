#include "Tavro/Media/Media.Task.Export.Filter.hpp"

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/Image.hpp"

#include <QPainterPath>

#include <cmath>

namespace tavro::exportFilter {

using platform::graphics::AffineTransform;

std::optional<AffineTransform> translation(const persist::Setting::Resize::Layout& layout)
{
    if (layout.bounds.origin.x == 0 && layout.bounds.origin.y == 0)
        return std::nullopt;
    return AffineTransform::translation(layout.bounds.origin.x, layout.bounds.origin.y);
}

std::optional<AffineTransform> scale(const persist::Setting::Resize::Layout& layout, petrin::Size size)
{
    double const x = std::abs(layout.bounds.size.width) / size.width;
    double const y = std::abs(layout.bounds.size.height) / size.height;
    if (x == 1 && y == 1)
        return std::nullopt;
    return AffineTransform::scale(x, y);
}

std::optional<platform::graphics::CIImage> watermark(const platform::ui::Image& image, std::optional<double> pixelDensity)
{
    double const density = pixelDensity.value_or(1.0);
    double const width = std::floor(image.size().width() * density);
    double const height = std::floor(image.size().height() * density);
    if (!(width >= 1 && height >= 1) || width > 1 << 15 || height > 1 << 15)
        return std::nullopt;
    QSize const pixels { int(width), int(height) };
    QImage const picture = image.toImage(pixels);
    if (picture.isNull())
        return std::nullopt;
    QImage const white = platform::ui::Image::tinted(picture, Qt::white);
    // Flipped, so the picture is drawn upright; the capsule is symmetric.
    auto const bitmap = platform::graphics::GraphicsContext::draw(pixels.width(), pixels.height(),
        platform::graphics::ColorSpace::createWithName(platform::graphics::kCGColorSpaceSRGB), true,
        [&](platform::graphics::GraphicsContext& context, platform::graphics::Rect rect) {
            auto& painter = context.painter();
            painter.setRenderHint(QPainter::Antialiasing);
            QRectF const whole(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
            QPainterPath capsule;
            capsule.addRoundedRect(whole, whole.height() / 2, whole.height() / 2);
            painter.fillPath(capsule, QColor::fromRgbF(0.334f, 0.334f, 0.334f, 0.9f));
            painter.drawImage(whole, white);
        });
    if (!bitmap || bitmap->width() == 0)
        return std::nullopt;
    return platform::graphics::CIImage::withImage(bitmap);
}

}
