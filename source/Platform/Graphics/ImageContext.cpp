#include "Platform/Graphics/ImageContext.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/Swizzle.hpp"
#include "Platform/Foundation/ConcurrentPerform.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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

// A pixman image over the buffer's pixels (a new reference). A wrap holds no pixels
// of its own, so the same bits, size, stride and format make the same image: the
// thread keeps its last 32 and hands them out again, as a capture draws into the
// same pooled buffers frame after frame (each made image is a heap allocation).
// Per thread, since an image caches state on first use and must not be shared by
// threads. A kept image is reset to no transform, the nearest filter and no repeat.
pixman_image_t* wrapBuffer(const PixelBuffer& buffer)
{
    struct Wrap {
        pixman_image_t* image = nullptr;
        void* bits = nullptr;
        int width = 0, height = 0, stride = 0;
        pixman_format_code_t format {};
    };
    struct Kept {
        std::array<Wrap, 32> wraps; // most recently used first
        ~Kept()
        {
            for (auto& wrap : wraps)
                if (wrap.image)
                    pixman_image_unref(wrap.image);
        }
    };
    thread_local Kept kept;
    const Wrap wanted {nullptr, buffer.baseAddress(), buffer.width(), buffer.height(), int(buffer.bytesPerRow()),
        pixmanFormat(buffer.pixelFormat())};
    auto& wraps = kept.wraps;
    std::size_t index = 0;
    while (index < wraps.size()
        && !(wraps[index].image && wraps[index].bits == wanted.bits && wraps[index].width == wanted.width
            && wraps[index].height == wanted.height && wraps[index].stride == wanted.stride
            && wraps[index].format == wanted.format))
        ++index;
    if (index == wraps.size()) {
        pixman_image_t* image = pixman_image_create_bits_no_clear(wanted.format, wanted.width, wanted.height,
            static_cast<uint32_t*>(wanted.bits), wanted.stride);
        if (!image)
            return nullptr;
        index = wraps.size() - 1;
        if (wraps[index].image)
            pixman_image_unref(wraps[index].image);
        wraps[index] = wanted;
        wraps[index].image = image;
    } else {
        pixman_image_t* image = wraps[index].image;
        pixman_image_set_transform(image, nullptr);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
    }
    std::rotate(wraps.begin(), wraps.begin() + std::ptrdiff_t(index), wraps.begin() + std::ptrdiff_t(index) + 1);
    return pixman_image_ref(wraps.front().image);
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

// Areas of at least this many pixels are drawn in horizontal bands side by side.
constexpr std::int64_t bandedArea = 1 << 18;
// Rows per band at least, so a band's set-up stays small beside its drawing.
constexpr int minimumBandRows = 32;

// Calls `draw(firstRow, endRow)` over the rows of `area`, in bands on several
// threads when it is large. Every destination pixel depends only on its own row's
// sources, so bands give exactly the pixels a single pass gives.
template <typename Draw>
void inBands(const PixelRect& area, const Draw& draw)
{
    const int rows = area.y1 - area.y0;
    const std::int64_t pixels = std::int64_t(rows) * (area.x1 - area.x0);
    std::size_t bands = 1;
    if (pixels >= bandedArea)
        bands = std::min<std::size_t>(std::size_t(platform::foundation::availableProcessorCount()), std::size_t(rows / minimumBandRows));
    if (bands <= 1) {
        draw(area.y0, area.y1);
        return;
    }
    platform::foundation::concurrentPerform(bands, [&](std::size_t band) {
        const int first = area.y0 + int(std::int64_t(rows) * std::int64_t(band) / std::int64_t(bands));
        const int end = area.y0 + int(std::int64_t(rows) * std::int64_t(band + 1) / std::int64_t(bands));
        if (first < end)
            draw(first, end);
    });
}

// A copy of `raster` in pixman's own byte order (BGRA in memory), which its
// resampling reads through fast paths: the other orders are fetched a pixel at a
// time through format conversions, several times slower for a large picture drawn
// through a rotation or scale. pixman's paths give the same pixels for any format
// (its own tests compare them bit for bit). Only `needed` (source pixels) is
// copied; the rest of the copy is never read. The copies come from buffers kept
// for the next frames of a few sizes. None when no buffer can be had.
std::shared_ptr<PixelBuffer> inNativeOrder(const PixelBuffer& raster, const PixelRect& needed)
{
    struct Pools {
        std::mutex mutex;
        // Most recently used last.
        std::vector<std::shared_ptr<media::PixelBufferPool>> pools;
    };
    static constexpr std::size_t maximumPools = 4;
    // Never destroyed: renders on other threads may still return buffers at exit.
    static auto* shared = new Pools;
    std::shared_ptr<media::PixelBufferPool> pool;
    {
        std::lock_guard guard(shared->mutex);
        auto& pools = shared->pools;
        auto found = std::find_if(pools.begin(), pools.end(), [&](const auto& pool) {
            return pool->width() == raster.width() && pool->height() == raster.height();
        });
        if (found != pools.end()) {
            pool = *found;
            pools.erase(found);
        } else {
            media::Dictionary attributes {
                {media::kCVPixelBufferWidthKey, raster.width()},
                {media::kCVPixelBufferHeightKey, raster.height()},
                {media::kCVPixelBufferPixelFormatTypeKey, double(media::kCVPixelFormatType_32BGRA)},
            };
            if (media::PixelBufferPool::create(nullptr, &attributes, pool) != media::kCVReturnSuccess)
                return nullptr;
            if (pools.size() == maximumPools)
                pools.erase(pools.begin());
        }
        pools.push_back(pool);
    }
    std::shared_ptr<PixelBuffer> copy;
    if (pool->createPixelBuffer(copy) != media::kCVReturnSuccess || !copy)
        return nullptr;
    inBands(needed, [&](int first, int end) {
        swizzlePixels(static_cast<const std::uint8_t*>(raster.baseAddress()) + std::size_t(first) * raster.bytesPerRow() + std::size_t(needed.x0) * 4,
            raster.bytesPerRow(), raster.pixelFormat(),
            static_cast<std::uint8_t*>(copy->baseAddress()) + std::size_t(first) * copy->bytesPerRow() + std::size_t(needed.x0) * 4, copy->bytesPerRow(),
            copy->pixelFormat(), needed.x1 - needed.x0, end - first);
    });
    return copy;
}

// The source pixels that drawing `area` through `toSource` (destination pixels to
// source pixels) may read: the area's corners taken back, grown by two pixels for
// the filter's reach and rounding, within the source.
PixelRect sourcePixelsRead(const PixelRect& area, const AffineTransform& toSource, int width, int height)
{
    double low[2] = {HUGE_VAL, HUGE_VAL};
    double high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (double x : {double(area.x0), double(area.x1)}) {
        for (double y : {double(area.y0), double(area.y1)}) {
            const Point point = toSource.apply(Point {x, y});
            low[0] = std::min(low[0], point.x);
            low[1] = std::min(low[1], point.y);
            high[0] = std::max(high[0], point.x);
            high[1] = std::max(high[1], point.y);
        }
    }
    auto clampTo = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    return {clampTo(std::floor(low[0]) - 2, width), clampTo(std::floor(low[1]) - 2, height), clampTo(std::ceil(high[0]) + 2, width),
        clampTo(std::ceil(high[1]) + 2, height)};
}

// How one layer's source is set up in pixman: made anew for each band, since an
// image computes and caches state on first use and must not be shared by threads.
struct SourceSetup {
    std::optional<pixman_color_t> color;
    const PixelBuffer* raster = nullptr;
    std::optional<pixman_transform_t> transform;
    pixman_filter_t filter = PIXMAN_FILTER_NEAREST;

    pixman_image_t* make() const
    {
        if (color)
            return pixman_image_create_solid_fill(&*color);
        pixman_image_t* image = wrapBuffer(*raster);
        if (!image)
            return nullptr;
        if (transform)
            pixman_image_set_transform(image, &*transform);
        pixman_image_set_filter(image, filter, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
        return image;
    }
};

// Where a transformed source lands in destination pixels: its rectangle, grown by
// a source pixel on every side for the bilinear filter's reach, as a quadrilateral.
struct Footprint {
    std::array<Point, 4> corners;

    // The columns [x0, x1) that the footprint may touch within rows [first, end),
    // a pixel wider on each side; empty when it touches none of them.
    std::pair<int, int> columns(int first, int end) const
    {
        double low = HUGE_VAL;
        double high = -HUGE_VAL;
        auto take = [&](double x) {
            low = std::min(low, x);
            high = std::max(high, x);
        };
        for (std::size_t index = 0; index < corners.size(); ++index) {
            const Point a = corners[index];
            const Point b = corners[(index + 1) % corners.size()];
            if (a.y >= first && a.y <= end)
                take(a.x);
            // Where the edge crosses the strip's two borders.
            for (double border : {double(first), double(end)}) {
                if ((a.y - border) * (b.y - border) < 0)
                    take(a.x + (b.x - a.x) * (border - a.y) / (b.y - a.y));
            }
        }
        if (low > high)
            return {0, 0};
        return {int(std::floor(low)) - 1, int(std::ceil(high)) + 1};
    }
};

// Rows per strip when a transformed source's footprint is followed down the area.
constexpr int footprintStripRows = 32;

// Composites the source over (or onto) `area` of the destination, the source read
// at the area's place moved by (sourceX − area.x0, sourceY − area.y0). With a
// footprint (a transformed source drawn over), each strip of rows is drawn only
// across the columns the source reaches: elsewhere it is transparent, which leaves
// the destination as it is, and pixman's sample points do not depend on where a
// row's drawing starts, so the pixels are the same as drawing the whole area.
void composite(pixman_op_t op, const SourceSetup& setup, PixelBuffer& buffer, const PixelRect& area, int sourceX, int sourceY,
    const std::optional<Footprint>& footprint = std::nullopt)
{
    inBands(area, [&](int first, int end) {
        PixmanImage source(setup.make());
        PixmanImage destination(wrapBuffer(buffer));
        if (!source.image || !destination.image)
            return;
        const int strip = footprint ? footprintStripRows : end - first;
        for (int top = first; top < end; top += strip) {
            const int bottom = std::min(end, top + strip);
            int x0 = area.x0;
            int x1 = area.x1;
            if (footprint) {
                const auto [low, high] = footprint->columns(top, bottom);
                x0 = std::max(x0, low);
                x1 = std::min(x1, high);
                if (x1 <= x0)
                    continue;
            }
            pixman_image_composite32(op, source.image, nullptr, destination.image, sourceX + (x0 - area.x0), sourceY + (top - area.y0), 0, 0, x0,
                top, x1 - x0, bottom - top);
        }
    });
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

    // Destination pixels (y down) to recipe space (y up).
    const AffineTransform toRecipe {1, 0, 0, -1, bounds.minX(), bounds.minY() + bounds.height()};

    for (std::size_t index = 0; index < layers.size(); ++index) {
        CIImage::Layer layer = layers[index];
        PixelRect area = toPixels(layer.extent(), bounds, width, height, true);
        if (area.isEmpty())
            continue;
        if (layer.sampling == CIImage::Sampling::highQualityDownsample)
            downsample(layer);

        SourceSetup setup;
        // Holds the copy `setup` may read instead of the layer's own pixels.
        std::shared_ptr<PixelBuffer> native;
        std::optional<Footprint> footprint;
        if (layer.color) {
            setup.color = premultiplied(*layer.color);
        } else {
            const auto& raster = layer.pixelBuffer ? layer.pixelBuffer : layer.image->raster();
            if (raster.get() == &buffer)
                continue;
            setup.raster = raster.get();
            // Recipe space to source pixels: undo the layer's transform, then flip.
            const AffineTransform toSource = layer.transform.inverted().concatenating(
                AffineTransform {1, 0, 0, -1, 0, double(raster->height())});
            const AffineTransform matrix = toRecipe.concatenating(toSource);
            bool exact = matrix.a == 1 && matrix.b == 0 && matrix.c == 0 && matrix.d == 1 && isInteger(matrix.tx)
                && isInteger(matrix.ty);
            if (!exact) {
                // Source pixels back to destination pixels, for the footprint.
                const AffineTransform toDestination = matrix.inverted();
                const double w = raster->width();
                const double h = raster->height();
                footprint = Footprint {{toDestination.apply(Point {-1, -1}), toDestination.apply(Point {w + 1, -1}),
                    toDestination.apply(Point {w + 1, h + 1}), toDestination.apply(Point {-1, h + 1})}};
                pixman_transform_t transform;
                pixman_transform_init_identity(&transform);
                transform.matrix[0][0] = pixman_double_to_fixed(matrix.a);
                transform.matrix[0][1] = pixman_double_to_fixed(matrix.c);
                transform.matrix[0][2] = pixman_double_to_fixed(matrix.tx);
                transform.matrix[1][0] = pixman_double_to_fixed(matrix.b);
                transform.matrix[1][1] = pixman_double_to_fixed(matrix.d);
                transform.matrix[1][2] = pixman_double_to_fixed(matrix.ty);
                setup.transform = transform;
            }
            bool nearest = exact || layer.sampling == CIImage::Sampling::nearest;
            setup.filter = nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR;
            if (!exact && raster->pixelFormat() != media::kCVPixelFormatType_32BGRA
                && std::int64_t(area.x1 - area.x0) * (area.y1 - area.y0) >= bandedArea) {
                const PixelRect needed = sourcePixelsRead(area, matrix, raster->width(), raster->height());
                if (!needed.isEmpty() && (native = inNativeOrder(*raster, needed)))
                    setup.raster = native.get();
            }
            if (exact) {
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
                    // destination: a straight copy with the bytes reordered. It is
                    // bound by memory, not by a processor: one thread, and nothing
                    // allocated for a frame of the capture pipeline.
                    auto* in = static_cast<const std::uint8_t*>(raster->baseAddress()) + std::size_t(area.y0 + offsetY) * raster->bytesPerRow()
                        + std::size_t(area.x0 + offsetX) * 4;
                    auto* out = static_cast<std::uint8_t*>(buffer.baseAddress()) + std::size_t(area.y0) * buffer.bytesPerRow() + std::size_t(area.x0) * 4;
                    swizzlePixels(in, raster->bytesPerRow(), raster->pixelFormat(), out, buffer.bytesPerRow(), buffer.pixelFormat(),
                        area.x1 - area.x0, area.y1 - area.y0);
                    continue;
                }
                // pixman reads an untransformed source through the composite offsets.
                if (!layer.content) {
                    composite(PIXMAN_OP_OVER, setup, buffer, area, area.x0 + offsetX, area.y0 + offsetY);
                    continue;
                }
                // The source is clear outside its boxes: blending there changes nothing.
                for (const auto& box : *layer.content) {
                    PixelRect part {std::max(area.x0, box.x - offsetX), std::max(area.y0, box.y - offsetY),
                        std::min(area.x1, box.maxX() - offsetX), std::min(area.y1, box.maxY() - offsetY)};
                    if (!part.isEmpty())
                        composite(PIXMAN_OP_OVER, setup, buffer, part, part.x0 + offsetX, part.y0 + offsetY);
                }
                continue;
            }
        }
        if (layer.crop) {
            PixelRect clip = toPixels(*layer.crop, bounds, width, height, false);
            area = {std::max(area.x0, clip.x0), std::max(area.y0, clip.y0), std::min(area.x1, clip.x1), std::min(area.y1, clip.y1)};
        }
        if (area.isEmpty())
            continue;
        pixman_op_t op = index == 0 && firstCovers ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
        // Only over: a source drawn onto the destination also clears what it misses.
        composite(op, setup, buffer, area, area.x0, area.y0, op == PIXMAN_OP_OVER ? footprint : std::nullopt);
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
