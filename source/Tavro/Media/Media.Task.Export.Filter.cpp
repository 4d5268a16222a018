#include "Tavro/Media/Media.Task.Export.Filter.hpp"

#include "Tavro/Media/Media.Task.Export.hpp"

#include "Internal/Extension/PixelBuffer.hpp"
#include "Internal/Extension/SampleBuffer.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace tavro::exportFilter {

using platform::graphics::AffineTransform;
using platform::graphics::CIImage;
using platform::graphics::ImageContext;
using platform::media::PixelBuffer;
using persist::Setting;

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

namespace {

AVPixelFormat ffmpegFormat(platform::media::FourCharCode format)
{
    switch (format) {
    case platform::media::kCVPixelFormatType_32ARGB:
        return AV_PIX_FMT_ARGB;
    case platform::media::kCVPixelFormatType_32BGRA:
        return AV_PIX_FMT_BGRA;
    case platform::media::kCVPixelFormatType_32RGBA:
        return AV_PIX_FMT_RGBA;
    case platform::media::kCVPixelFormatType_32ABGR:
        return AV_PIX_FMT_ABGR;
    default:
        return AV_PIX_FMT_NONE;
    }
}

bool isWhole(double value)
{
    return value == std::round(value);
}

// A pool cannot make buffers of fractional size: a fractional canvas (scale mode)
// is rounded half away from zero, at least one pixel a side, and bounds that covered
// the whole canvas follow it. None when the rounded canvas is the frame itself.
std::optional<Setting::Resize::Layout> wholePixels(std::optional<Setting::Resize::Layout> layout, petrin::Size frame)
{
    if (!layout || (isWhole(layout->canvas.width) && isWhole(layout->canvas.height)))
        return layout;
    bool const covering = layout->bounds == petrin::Rect::make(0, 0, layout->canvas.width, layout->canvas.height);
    layout->canvas = { std::max(1.0, std::round(layout->canvas.width)), std::max(1.0, std::round(layout->canvas.height)) };
    if (covering)
        layout->bounds = petrin::Rect::make(0, 0, layout->canvas.width, layout->canvas.height);
    if (layout->canvas == frame && layout->bounds == petrin::Rect::make(0, 0, frame.width, frame.height))
        return std::nullopt;
    return layout;
}

std::string shape(int width, int height, platform::media::FourCharCode format)
{
    return std::to_string(width) + "x" + std::to_string(height) + " " + platform::media::fourCharCodeDescription(format);
}

}

std::optional<Setting::Resize::Layout> layout(const Setting::Resize& resize, petrin::Size size, std::optional<double> pixelDensity)
{
    return wholePixels(resize.layout(size, pixelDensity), size);
}

// libswscale's area filter from the frame's size to the bounds' size in whole pixels,
// made once per pass, into one buffer of its own.
struct Filter::Scaler {
    SwsContext* context = nullptr;
    std::shared_ptr<PixelBuffer> scaled;

    ~Scaler() { sws_freeContext(context); }

    void operator()(const PixelBuffer& frame) const
    {
        const std::uint8_t* sourcePlanes[4] = { static_cast<const std::uint8_t*>(frame.baseAddress()) };
        int const sourceStrides[4] = { int(frame.bytesPerRow()) };
        std::uint8_t* destinationPlanes[4] = { static_cast<std::uint8_t*>(scaled->baseAddress()) };
        int const destinationStrides[4] = { int(scaled->bytesPerRow()) };
        sws_scale(context, sourcePlanes, sourceStrides, 0, frame.height(), destinationPlanes, destinationStrides);
    }
};

std::string Filter::Error::description() const
{
    switch (m_kind) {
    case Kind::missingImageBuffer:
        return "missingImageBuffer";
    case Kind::missingContext:
        return "missingContext";
    case Kind::missingPixelBufferPool:
        return "missingPixelBufferPool";
    case Kind::mismatchedFrame:
        return "mismatchedFrame(" + m_detail + ")";
    }
    return "unknown";
}

Filter::Filter(const platform::media::SampleBuffer& first, const std::optional<Setting::Resize>& size,
    std::optional<double> pixelDensity, const std::optional<platform::ui::Image>& watermarkImage)
{
    auto const buffer = first.imageBuffer();
    if (!buffer)
        throw Error::missingImageBuffer();
    m_width = buffer->width();
    m_height = buffer->height();
    m_pixelFormat = buffer->pixelFormat();
    double const density = pixelDensity.value_or(1.0);
    petrin::Size const frame { double(m_width), double(m_height) };
    if (size)
        m_layout = exportFilter::layout(*size, frame, density);
    if (m_layout || watermarkImage)
        m_context = ImageContext::make();
    if (m_layout || watermarkImage) {
        platform::media::Dictionary const attributes {
            { platform::media::kCVPixelBufferWidthKey, m_layout ? m_layout->canvas.width : double(m_width) },
            { platform::media::kCVPixelBufferHeightKey, m_layout ? m_layout->canvas.height : double(m_height) },
            { platform::media::kCVPixelBufferPixelFormatTypeKey, m_pixelFormat },
            { platform::media::kCVBufferPropagatedAttachmentsKey, buffer->attachments(platform::media::AttachmentMode::shouldPropagate) },
            { platform::media::kCVBufferNonPropagatedAttachmentsKey, buffer->attachments(platform::media::AttachmentMode::shouldNotPropagate) },
            // Every buffer taken is rendered whole (what a recipe misses comes out
            // transparent), so a fresh one is not cleared first.
            { platform::media::kPixelBufferPixelsWrittenWholeKey, true },
        };
        m_pixelBufferPool = internal::CVPixelBufferPool::create(std::nullopt, attributes);
    }
    if (watermarkImage) {
        if (auto const badge = exportFilter::watermark(*watermarkImage, density))
            m_watermark = badge->transformed(AffineTransform::translation(20 * density, 20 * density));
    }
    if (!m_layout)
        return;

    // The badge shrinks or grows with the frame, drawn once at its new size.
    std::optional<CIImage> badge = m_watermark;
    auto const frameScale = exportFilter::scale(*m_layout, frame);
    if (badge && frameScale) {
        auto const scaled = badge->transformed(*frameScale, true);
        auto const extent = scaled.extent();
        platform::graphics::Rect const whole = platform::graphics::Rect::make(std::floor(extent.minX() + 1e-9),
            std::floor(extent.minY() + 1e-9), 0, 0);
        if (auto const image = m_context->createImage(scaled, extent))
            badge = CIImage::withImage(image).transformed(AffineTransform::translation(whole.minX(), whole.minY()));
        else
            badge = std::nullopt;
    }
    m_watermark = badge;

    int const scaledWidth = std::max(1, int(std::lround(std::abs(m_layout->bounds.size.width))));
    int const scaledHeight = std::max(1, int(std::lround(std::abs(m_layout->bounds.size.height))));
    auto const format = ffmpegFormat(m_pixelFormat);
    if (format == AV_PIX_FMT_NONE || (scaledWidth == m_width && scaledHeight == m_height))
        return;
    auto scaler = std::make_unique<Scaler>();
    scaler->scaled = internal::CVBuffer::create(scaledWidth, scaledHeight, m_pixelFormat);
    scaler->context = sws_getContext(m_width, m_height, format, scaledWidth, scaledHeight, format,
        SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!scaler->context)
        return;
    CIImage recipe = CIImage::withPixelBuffer(scaler->scaled);
    if (auto const rest = exportFilter::scale(*m_layout, { double(scaledWidth), double(scaledHeight) }))
        recipe = recipe.transformed(*rest);
    if (auto const move = exportFilter::translation(*m_layout))
        recipe = recipe.transformed(*move);
    if (m_watermark)
        recipe = m_watermark->composited(recipe);
    m_scaledRecipe = std::move(recipe);
    m_scaler = std::move(scaler);
}

Filter::~Filter() = default;

void Filter::checkShape(const PixelBuffer& buffer) const
{
    if (buffer.width() != m_width || buffer.height() != m_height || buffer.pixelFormat() != m_pixelFormat)
        throw Error::mismatchedFrame("expected: " + shape(m_width, m_height, m_pixelFormat)
            + ", frame: " + shape(buffer.width(), buffer.height(), buffer.pixelFormat()));
}

Filter::SamplePtr Filter::process(const SamplePtr& sample)
{
    if (!m_layout && !m_watermark)
        return sample;
    auto const buffer = sample ? sample->imageBuffer() : nullptr;
    if (!buffer)
        throw Error::missingImageBuffer();
    if (!m_context)
        throw Error::missingContext();
    // Decoded pictures go to the writer as they are; nothing is drawn on them.
    if (buffer->planeCount() > 0)
        throw Error::mismatchedFrame("a decoded picture cannot be drawn on");
    checkShape(*buffer);
    if (m_layout)
        return resize(sample, buffer);
    // Drawn over a copy: a sample's buffer may be shared (a composition hands on a
    // decoded frame, which its decoder hands out again for the next time it covers).
    if (!m_pixelBufferPool)
        throw Error::missingPixelBufferPool();
    auto const output = internal::CVPixelBufferPool::pixelBuffer(*m_pixelBufferPool);
    m_context->render(m_watermark->composited(CIImage::withPixelBuffer(buffer)), *output);
    return internal::CMSampleBuffer::create(output, sample->presentationTimeStamp());
}

Filter::SamplePtr Filter::resize(const SamplePtr& sample, const std::shared_ptr<PixelBuffer>& buffer)
{
    if (!m_pixelBufferPool)
        throw Error::missingPixelBufferPool();
    auto const output = internal::CVPixelBufferPool::pixelBuffer(*m_pixelBufferPool);
    if (m_scaler) {
        (*m_scaler)(*buffer);
        m_context->render(m_scaledRecipe, *output);
    } else {
        CIImage recipe = CIImage::withPixelBuffer(buffer);
        if (auto const frameScale = exportFilter::scale(*m_layout, { double(m_width), double(m_height) }))
            recipe = recipe.transformed(*frameScale, true);
        if (auto const move = exportFilter::translation(*m_layout))
            recipe = recipe.transformed(*move);
        if (m_watermark)
            recipe = m_watermark->composited(recipe);
        m_context->render(recipe, *output);
    }
    return internal::CMSampleBuffer::create(output, sample->presentationTimeStamp());
}

void Pass::deliver(std::optional<platform::ui::Image> image)
{
    if (m_delivered)
        return;
    m_watermarkImage = std::move(image);
    m_delivered = true;
}

Filter::SamplePtr Pass::process(const Filter::SamplePtr& sample)
{
    if (!m_filter && sample)
        m_filter = std::make_unique<Filter>(*sample, m_size, m_pixelDensity, m_watermarkImage);
    if (!m_filter)
        throw MediaExportTask::Error::missingFilter();
    return m_filter->process(sample);
}

}
