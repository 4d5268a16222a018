#include "Platform/Graphics/GraphicsContext.hpp"

#include "Platform/Graphics/Image.hpp"

namespace platform::graphics {

namespace {
thread_local GraphicsContext* currentGraphicsContext = nullptr;
}

GraphicsContext::GraphicsContext(QImage& target, bool flipped)
    : m_painter(&target)
    , m_flipped(flipped)
    , m_size {double(target.width()), double(target.height())}
    , m_previous(currentGraphicsContext)
{
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!flipped) {
        m_painter.translate(0, target.height());
        m_painter.scale(1, -1);
    }
}

GraphicsContext::~GraphicsContext()
{
    m_painter.end();
}

GraphicsContext* GraphicsContext::current()
{
    return currentGraphicsContext;
}

std::shared_ptr<const Image> GraphicsContext::draw(int width, int height, std::shared_ptr<const ColorSpace> colorSpace,
    bool flipped, const std::function<void(GraphicsContext&, Rect)>& block)
{
    if (width <= 0 || height <= 0 || width > media::PixelBuffer::maximumSide || height > media::PixelBuffer::maximumSide
        || std::int64_t(width) * height > media::PixelBuffer::maximumPixelCount)
        return Image::empty();
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return Image::empty();
    target.fill(Qt::transparent);
    {
        GraphicsContext context(target, flipped);
        currentGraphicsContext = &context;
        struct Restore {
            GraphicsContext* previous;
            ~Restore() { currentGraphicsContext = previous; }
        } restore {context.m_previous};
        block(context, Rect::make(0, 0, width, height));
    }
    return fromQImage(target, std::move(colorSpace));
}

QImage toQImage(const Image& image)
{
    if (image.isEmpty())
        return {};
    QImage result(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            Pixel p = image.pixel(x, y);
            row[x] = qRgba(p.red, p.green, p.blue, p.alpha);
        }
    }
    return result;
}

std::shared_ptr<const Image> fromQImage(const QImage& image, std::shared_ptr<const ColorSpace> colorSpace)
{
    if (image.isNull())
        return Image::empty();
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::shared_ptr<media::PixelBuffer> raster;
    if (media::PixelBuffer::create(source.width(), source.height(), media::kCVPixelFormatType_32ARGB, nullptr, raster)
        != media::kCVReturnSuccess)
        return Image::empty();
    for (int y = 0; y < source.height(); ++y) {
        auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            QRgb value = row[x];
            writePixel(*raster, x, y, {std::uint8_t(qRed(value)), std::uint8_t(qGreen(value)), std::uint8_t(qBlue(value)), std::uint8_t(qAlpha(value))});
        }
    }
    return Image::make(std::move(raster), std::move(colorSpace));
}

}
