#include "Platform/Graphics/ImageContext.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/Swizzle.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
#include <pixman.h>
}

namespace platform::graphics {

namespace {

using media::FourCharCode;
using media::PixelBuffer;

// pixman names formats by 32-bit words, so on this little-endian machine the
// memory order reverses: 32ARGB (A,R,G,B bytes) is pixman's b8g8r8a8.
pixman_format_code_t pixmanFormat(FourCharCode format)
{
    static_assert(std::endian::native == std::endian::little, "pixel formats are mapped for little-endian memory");
    switch (format) {
    case media::kCVPixelFormatType_32ARGB:
        return PIXMAN_b8g8r8a8;
    case media::kCVPixelFormatType_32BGRA:
        return PIXMAN_a8r8g8b8;
    case media::kCVPixelFormatType_32RGBA:
        return PIXMAN_a8b8g8r8;
    case media::kCVPixelFormatType_32ABGR:
        return PIXMAN_r8g8b8a8;
    default:
        return PIXMAN_a8r8g8b8;
    }
}

AVPixelFormat ffmpegFormat(FourCharCode format)
{
    switch (format) {
    case media::kCVPixelFormatType_32ARGB:
        return AV_PIX_FMT_ARGB;
    case media::kCVPixelFormatType_32BGRA:
        return AV_PIX_FMT_BGRA;
    case media::kCVPixelFormatType_32RGBA:
        return AV_PIX_FMT_RGBA;
    case media::kCVPixelFormatType_32ABGR:
        return AV_PIX_FMT_ABGR;
    default:
        return AV_PIX_FMT_NONE;
    }
}

struct PixmanImage {
    pixman_image_t* image = nullptr;
    explicit PixmanImage(pixman_image_t* image) : image(image) { }
    ~PixmanImage()
    {
        if (image)
            pixman_image_unref(image);
    }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

pixman_image_t* wrapBuffer(const PixelBuffer& buffer)
{
    return pixman_image_create_bits_no_clear(pixmanFormat(buffer.pixelFormat()), buffer.width(), buffer.height(),
        static_cast<uint32_t*>(buffer.baseAddress()), int(buffer.bytesPerRow()));
}

struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
};

// A rectangle of recipe space in destination pixels (y down), clamped to the destination.
PixelRect toPixels(const Rect& rect, const Rect& bounds, int width, int height, bool roundOut)
{
    if (rect.isNull())
        return {};
    auto lower = [roundOut](double v) { return roundOut ? std::floor(v + 1e-9) : std::round(v); };
    auto upper = [roundOut](double v) { return roundOut ? std::ceil(v - 1e-9) : std::round(v); };
    double top = bounds.minY() + bounds.height();
    double x0 = lower(rect.minX() - bounds.minX());
    double x1 = upper(rect.maxX() - bounds.minX());
    double y0 = lower(top - rect.maxY());
    double y1 = upper(top - rect.minY());
    auto clampTo = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    return {clampTo(x0, width), clampTo(y0, height), clampTo(x1, width), clampTo(y1, height)};
}

bool isInteger(double v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

// The source shrunk by libswscale's area filter to the layer's scale, with the
// layer's transform adjusted to the smaller source. Leaves the layer as it is
// when it does not shrink an axis-aligned raster.
void downsample(CIImage::Layer& layer)
{
    const auto& source = layer.pixelBuffer ? layer.pixelBuffer : (layer.image ? layer.image->raster() : nullptr);
    if (!source || !layer.transform.isAxisAligned())
        return;
    double scaleX = std::abs(layer.transform.a);
    double scaleY = std::abs(layer.transform.d);
    if (!(scaleX < 1 || scaleY < 1) || scaleX == 0 || scaleY == 0)
        return;
    int width = std::max(1, int(std::lround(source->width() * std::min(scaleX, 1.0))));
    int height = std::max(1, int(std::lround(source->height() * std::min(scaleY, 1.0))));
    if (width == source->width() && height == source->height())
        return;
    auto format = ffmpegFormat(source->pixelFormat());
    std::shared_ptr<PixelBuffer> smaller;
    if (format == AV_PIX_FMT_NONE
        || PixelBuffer::create(width, height, source->pixelFormat(), nullptr, smaller) != media::kCVReturnSuccess)
        return;
    SwsContext* context = sws_getContext(source->width(), source->height(), format, width, height, format,
        SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!context)
        return;
    const std::uint8_t* sourcePlanes[4] = {static_cast<const std::uint8_t*>(source->baseAddress())};
    int sourceStrides[4] = {int(source->bytesPerRow())};
    std::uint8_t* destinationPlanes[4] = {static_cast<std::uint8_t*>(smaller->baseAddress())};
    int destinationStrides[4] = {int(smaller->bytesPerRow())};
    int rows = sws_scale(context, sourcePlanes, sourceStrides, 0, source->height(), destinationPlanes, destinationStrides);
    sws_freeContext(context);
    if (rows != height)
        return;
    double factorX = double(source->width()) / width;
    double factorY = double(source->height()) / height;
    layer.transform = AffineTransform::scale(factorX, factorY).concatenating(layer.transform);
    layer.pixelBuffer = std::move(smaller);
    layer.image = nullptr;
    // The boxes were of the larger source.
    layer.content.reset();
    layer.sampling = CIImage::Sampling::linear;
}

pixman_color_t premultiplied(const Color& color)
{
    auto channel = [](double v) { return std::uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
    double alpha = std::clamp(color.alpha, 0.0, 1.0);
    return {channel(color.red * alpha), channel(color.green * alpha), channel(color.blue * alpha), channel(alpha)};
}

void clear(PixelBuffer& buffer)
{
    std::memset(buffer.baseAddress(), 0, buffer.dataSize());
}

bool contains(const Rect& outer, const Rect& inner)
{
    return !outer.isNull() && outer.minX() <= inner.minX() + 1e-9 && outer.minY() <= inner.minY() + 1e-9
        && outer.maxX() >= inner.maxX() - 1e-9 && outer.maxY() >= inner.maxY() - 1e-9;
}

}

std::shared_ptr<ImageContext> ImageContext::make(Options options)
{
    return std::make_shared<ImageContext>(std::move(options));
}

void ImageContext::render(const CIImage& image, media::PixelBuffer& buffer) const
{
    render(image, buffer, Rect::make(0, 0, buffer.width(), buffer.height()));
}

void ImageContext::render(const CIImage& image, media::PixelBuffer& buffer, const Rect& bounds) const
{
    const int width = buffer.width();
    const int height = buffer.height();
    const auto& layers = image.layers();
    bool firstCovers = !layers.empty() && contains(layers.front().extent(), bounds);
    if (!firstCovers)
        clear(buffer);
    if (layers.empty())
        return;

    // Made when a layer first blends: a frame whose layers only copy needs none.
    PixmanImage destination(nullptr);
    auto target = [&] {
        if (!destination.image)
            destination.image = wrapBuffer(buffer);
        return destination.image;
    };
    // Destination pixels (y down) to recipe space (y up).
    const AffineTransform toRecipe {1, 0, 0, -1, bounds.minX(), bounds.minY() + bounds.height()};

    for (std::size_t index = 0; index < layers.size(); ++index) {
        CIImage::Layer layer = layers[index];
        PixelRect area = toPixels(layer.extent(), bounds, width, height, true);
        if (area.isEmpty())
            continue;
        if (layer.sampling == CIImage::Sampling::highQualityDownsample)
            downsample(layer);

        pixman_image_t* sourceImage = nullptr;
        if (layer.color) {
            auto color = premultiplied(*layer.color);
            sourceImage = pixman_image_create_solid_fill(&color);
        } else {
            const auto& raster = layer.pixelBuffer ? layer.pixelBuffer : layer.image->raster();
            if (raster.get() == &buffer)
                continue;
            sourceImage = wrapBuffer(*raster);
            // Recipe space to source pixels: undo the layer's transform, then flip.
            const AffineTransform toSource = layer.transform.inverted().concatenating(
                AffineTransform {1, 0, 0, -1, 0, double(raster->height())});
            const AffineTransform matrix = toRecipe.concatenating(toSource);
            pixman_transform_t transform;
            pixman_transform_init_identity(&transform);
            transform.matrix[0][0] = pixman_double_to_fixed(matrix.a);
            transform.matrix[0][1] = pixman_double_to_fixed(matrix.c);
            transform.matrix[0][2] = pixman_double_to_fixed(matrix.tx);
            transform.matrix[1][0] = pixman_double_to_fixed(matrix.b);
            transform.matrix[1][1] = pixman_double_to_fixed(matrix.d);
            transform.matrix[1][2] = pixman_double_to_fixed(matrix.ty);
            bool exact = matrix.a == 1 && matrix.b == 0 && matrix.c == 0 && matrix.d == 1 && isInteger(matrix.tx)
                && isInteger(matrix.ty);
            if (!exact)
                pixman_image_set_transform(sourceImage, &transform);
            bool nearest = exact || layer.sampling == CIImage::Sampling::nearest;
            pixman_image_set_filter(sourceImage, nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_set_repeat(sourceImage, PIXMAN_REPEAT_NONE);
            if (exact) {
                PixmanImage owned(sourceImage);
                int offsetX = int(std::lround(matrix.tx));
                int offsetY = int(std::lround(matrix.ty));
                if (layer.crop) {
                    PixelRect clip = toPixels(*layer.crop, bounds, width, height, false);
                    area = {std::max(area.x0, clip.x0), std::max(area.y0, clip.y0), std::min(area.x1, clip.x1),
                        std::min(area.y1, clip.y1)};
                }
                // Only where the source has pixels.
                area = {std::max(area.x0, -offsetX), std::max(area.y0, -offsetY), std::min(area.x1, raster->width() - offsetX),
                    std::min(area.y1, raster->height() - offsetY)};
                if (area.isEmpty())
                    continue;
                if (index == 0) {
                    // The first layer lands on a cleared (or wholly covered)
                    // destination: a straight copy with the bytes reordered.
                    auto* in = static_cast<const std::uint8_t*>(raster->baseAddress()) + std::size_t(area.y0 + offsetY) * raster->bytesPerRow()
                        + std::size_t(area.x0 + offsetX) * 4;
                    auto* out = static_cast<std::uint8_t*>(buffer.baseAddress()) + std::size_t(area.y0) * buffer.bytesPerRow() + std::size_t(area.x0) * 4;
                    swizzlePixels(in, raster->bytesPerRow(), raster->pixelFormat(), out, buffer.bytesPerRow(), buffer.pixelFormat(),
                        area.x1 - area.x0, area.y1 - area.y0);
                    continue;
                }
                if (!target())
                    return;
                // pixman reads an untransformed source through the composite offsets.
                auto blend = [&](const PixelRect& part) {
                    pixman_image_composite32(PIXMAN_OP_OVER, owned.image, nullptr, destination.image, part.x0 + offsetX,
                        part.y0 + offsetY, 0, 0, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
                };
                if (!layer.content) {
                    blend(area);
                    continue;
                }
                // The source is clear outside its boxes: blending there changes nothing.
                for (const auto& box : *layer.content) {
                    PixelRect part {std::max(area.x0, box.x - offsetX), std::max(area.y0, box.y - offsetY),
                        std::min(area.x1, box.maxX() - offsetX), std::min(area.y1, box.maxY() - offsetY)};
                    if (!part.isEmpty())
                        blend(part);
                }
                continue;
            }
        }
        PixmanImage source(sourceImage);
        if (!source.image)
            continue;
        if (layer.crop) {
            PixelRect clip = toPixels(*layer.crop, bounds, width, height, false);
            area = {std::max(area.x0, clip.x0), std::max(area.y0, clip.y0), std::min(area.x1, clip.x1), std::min(area.y1, clip.y1)};
        }
        if (area.isEmpty())
            continue;
        if (!target())
            return;
        pixman_op_t op = index == 0 && firstCovers ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
        pixman_image_composite32(op, source.image, nullptr, destination.image, area.x0, area.y0, 0, 0, area.x0, area.y0,
            area.x1 - area.x0, area.y1 - area.y0);
    }
}

std::shared_ptr<const Image> ImageContext::createImage(const CIImage& image, const Rect& rect, media::FourCharCode pixelFormat,
    std::shared_ptr<const ColorSpace> colorSpace) const
{
    if (rect.isEmpty() || rect.isInfinite())
        return nullptr;
    double x0 = std::floor(rect.minX() + 1e-9);
    double y0 = std::floor(rect.minY() + 1e-9);
    double x1 = std::ceil(rect.maxX() - 1e-9);
    double y1 = std::ceil(rect.maxY() - 1e-9);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return nullptr;
    double width = x1 - x0;
    double height = y1 - y0;
    if (width < 1 || height < 1 || width > PixelBuffer::maximumSide || height > PixelBuffer::maximumSide)
        return nullptr;
    std::shared_ptr<PixelBuffer> raster;
    if (PixelBuffer::create(std::int64_t(width), std::int64_t(height), pixelFormat, nullptr, raster) != media::kCVReturnSuccess)
        return nullptr;
    render(image, *raster, Rect::make(x0, y0, width, height));
    if (!colorSpace)
        colorSpace = m_options.outputColorSpace;
    return Image::make(std::move(raster), std::move(colorSpace));
}

}
