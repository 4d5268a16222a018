#include "Platform/Display/ScreenCapture.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/XConnection.hpp"
#include "Platform/Display/XReply.hpp"
#include "Platform/Foundation/BlockCache.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace platform::display {

namespace {

// Control blocks and images come from recycled blocks, so a warm capture allocates nothing.
template<typename T>
using CachedAllocator = foundation::BlockCacheAllocator<T>;

foundation::BlockCache& rasterBlocks()
{
    static auto* cache = new foundation::BlockCache(64);
    return *cache;
}

foundation::BlockCache& imageBlocks()
{
    static auto* cache = new foundation::BlockCache(64);
    return *cache;
}

const std::shared_ptr<const graphics::ColorSpace>& deviceRGB()
{
    static auto space = graphics::ColorSpace::createDeviceRGB();
    return space;
}

std::shared_ptr<const graphics::Image> makeImage(std::shared_ptr<media::PixelBuffer> raster)
{
    return std::allocate_shared<graphics::Image>(CachedAllocator<graphics::Image>(&imageBlocks()), std::move(raster),
        deviceRGB());
}

struct Segment {
    xcb_shm_seg_t id = 0;
    std::uint8_t* address = nullptr;
    std::size_t size = 0;
    // Guarded by the ring's mutex: set while a raster over the segment lives.
    bool inUse = false;
    // Its connection is gone: detached from this side once its raster is released.
    bool retired = false;
    // The raster handed out over the segment, kept while its shape stays the same.
    std::unique_ptr<media::PixelBuffer> buffer;
    // A 32-bit pixmap over the segment that the root is drawn into (0 when none),
    // and the layout it was made for.
    xcb_pixmap_t pixmap = 0;
    xcb_render_picture_t picture = 0;
    std::size_t pixmapOffset = 0;
    int pixmapWidth = 0;
    int pixmapHeight = 0;
};

// What drawing the root into a segment's pixmap takes: shared pixmaps, Render, a
// root without alpha (drawn into 'BGRA' with alpha 255, in one pass on the server)
// and a 32-bit ARGB format.
struct RootDrawing {
    xcb_render_picture_t rootPicture = 0;
    xcb_render_pictformat_t argb = 0;
};

std::optional<RootDrawing> setUpRootDrawing(XConnection& x, bool sharedPixmaps)
{
    if (!sharedPixmaps)
        return std::nullopt;
    auto* c = x.raw();
    auto* extension = xcb_get_extension_data(c, &xcb_render_id);
    if (!extension || !extension->present)
        return std::nullopt;
    ReplyPtr<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    ReplyPtr<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!version || !formats)
        return std::nullopt;
    bool pixmapsOf32 = false;
    const auto* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        pixmapsOf32 = pixmapsOf32 || (it.data->depth == 32 && it.data->bits_per_pixel == 32);
    if (!pixmapsOf32)
        return std::nullopt;
    RootDrawing drawing;
    std::unordered_map<xcb_render_pictformat_t, xcb_render_pictforminfo_t> infos;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const auto& info = *it.data;
        infos[info.id] = info;
        const auto& d = info.direct;
        if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == 32 && d.alpha_mask == 0xff && d.alpha_shift == 24
            && d.red_mask == 0xff && d.red_shift == 16 && d.green_mask == 0xff && d.green_shift == 8
            && d.blue_mask == 0xff && d.blue_shift == 0)
            drawing.argb = info.id;
    }
    xcb_render_pictformat_t rootFormat = 0;
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == x.rootVisual())
                    rootFormat = visuals.data->format;
            }
        }
    }
    auto root = infos.find(rootFormat);
    if (!drawing.argb || root == infos.end() || root->second.type != XCB_RENDER_PICT_TYPE_DIRECT
        || root->second.direct.alpha_mask != 0)
        return std::nullopt;
    // The screen's contents, windows included, as GetImage of the root gives them.
    drawing.rootPicture = xcb_generate_id(c);
    std::uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, xcb_render_create_picture_checked(c,
        drawing.rootPicture, x.root(), rootFormat, XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors)));
    if (error)
        return std::nullopt;
    return drawing;
}

void freePixmap(XConnection& x, Segment& segment)
{
    if (!segment.pixmap)
        return;
    xcb_render_free_picture(x.raw(), segment.picture);
    xcb_free_pixmap(x.raw(), segment.pixmap);
    segment.pixmap = 0;
    segment.picture = 0;
}

// Shared segments of one connection. A capture takes a free segment large enough
// (or makes one) and lends it to the image over its pixels: the segment is free
// again only when the last reference to that image's raster has gone, so a held
// image never changes; while images are held the ring grows.
class SegmentRing {
public:
    // Free segments kept beyond the one a call takes; the rest are detached.
    static constexpr std::size_t keptFree = 3;

    static SegmentRing& shared()
    {
        static auto* ring = new SegmentRing;
        return *ring;
    }

    // Absent when the server has no SHM (or refuses a segment).
    Segment* acquire(const std::shared_ptr<XConnection>& x, std::size_t size)
    {
        std::lock_guard guard(m_mutex);
        follow(x);
        if (!m_available)
            return nullptr;
        Segment* found = nullptr;
        std::size_t free = 0;
        for (auto& segment : m_segments) {
            if (segment->inUse)
                continue;
            ++free;
            if (!found && segment->size >= size)
                found = segment.get();
        }
        if (found) {
            found->inUse = true;
            trim(*x, free - 1);
            return found;
        }
        auto made = attach(*x, size);
        if (!made)
            return nullptr;
        made->inUse = true;
        trim(*x, free);
        return made;
    }

    // The segment back to the ring (a raster's deleter: its last touch of the segment).
    void release(Segment* segment)
    {
        std::lock_guard guard(m_mutex);
        segment->inUse = false;
        if (!segment->retired)
            return;
        shmdt(segment->address);
        auto it = std::find_if(m_retired.begin(), m_retired.end(), [&](const auto& s) { return s.get() == segment; });
        if (it != m_retired.end())
            m_retired.erase(it);
    }

    std::size_t made() const
    {
        std::lock_guard guard(m_mutex);
        return m_made;
    }

    // Absent when the root cannot be drawn into segments on this connection.
    std::optional<RootDrawing> rootDrawing(const std::shared_ptr<XConnection>& x)
    {
        std::lock_guard guard(m_mutex);
        follow(x);
        if (!m_available)
            return std::nullopt;
        return m_rootDrawing;
    }

    // After the server refused a drawing: areas are read with ShmGetImage from now on.
    void giveUpRootDrawing()
    {
        std::lock_guard guard(m_mutex);
        m_rootDrawing.reset();
    }

private:
    void follow(const std::shared_ptr<XConnection>& x)
    {
        if (m_connection.owner_before(x) || x.owner_before(m_connection) || m_connection.expired())
            takeConnection(x);
    }

    // A new connection (the old one broke): the server dropped the old one's
    // segments; ours go once no raster shows them.
    void takeConnection(const std::shared_ptr<XConnection>& x)
    {
        for (auto& segment : m_segments) {
            if (segment->inUse) {
                segment->retired = true;
                m_retired.push_back(std::move(segment));
            } else {
                shmdt(segment->address);
            }
        }
        m_segments.clear();
        m_connection = x;
        ReplyPtr<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(x->raw(), xcb_shm_query_version(x->raw()), nullptr));
        m_available = version != nullptr;
        m_rootDrawing = m_available ? setUpRootDrawing(*x, version->shared_pixmaps) : std::nullopt;
    }

    Segment* attach(XConnection& x, std::size_t size)
    {
        // Whole megabytes, so a slightly larger area reuses the segment.
        std::size_t rounded = (size + (1 << 20) - 1) & ~std::size_t((1 << 20) - 1);
        int shmId = shmget(IPC_PRIVATE, rounded, IPC_CREAT | 0600);
        if (shmId < 0)
            return nullptr;
        void* address = shmat(shmId, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shmId, IPC_RMID, nullptr);
            return nullptr;
        }
        auto segment = std::make_unique<Segment>();
        segment->id = xcb_generate_id(x.raw());
        ReplyPtr<xcb_generic_error_t> error(
            xcb_request_check(x.raw(), xcb_shm_attach_checked(x.raw(), segment->id, shmId, 0)));
        // Marked for removal now: it goes away once both sides have detached.
        shmctl(shmId, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            m_available = false;
            return nullptr;
        }
        segment->address = static_cast<std::uint8_t*>(address);
        segment->size = rounded;
        m_segments.push_back(std::move(segment));
        ++m_made;
        return m_segments.back().get();
    }

    // Detaches free segments beyond `keptFree`, the smallest first: after a burst of
    // held images the ring shrinks back.
    void trim(XConnection& x, std::size_t free)
    {
        while (free > keptFree) {
            Segment* smallest = nullptr;
            for (auto& segment : m_segments) {
                if (!segment->inUse && (!smallest || segment->size < smallest->size))
                    smallest = segment.get();
            }
            if (!smallest)
                return;
            freePixmap(x, *smallest);
            xcb_shm_detach(x.raw(), smallest->id);
            shmdt(smallest->address);
            m_segments.erase(std::find_if(
                m_segments.begin(), m_segments.end(), [&](const auto& s) { return s.get() == smallest; }));
            --free;
        }
    }

    mutable std::mutex m_mutex;
    std::weak_ptr<XConnection> m_connection;
    bool m_available = false;
    std::optional<RootDrawing> m_rootDrawing;
    std::vector<std::unique_ptr<Segment>> m_segments;
    // Segments of a broken connection still shown by a raster.
    std::vector<std::unique_ptr<Segment>> m_retired;
    std::size_t m_made = 0;
};

// Gives the segment back when the last reference to the raster over it drops.
struct ReturnSegment {
    Segment* segment;
    void operator()(media::PixelBuffer*) const { SegmentRing::shared().release(segment); }
};

// Pools of 'BGRA' buffers by size; the last few sizes are kept.
std::shared_ptr<media::PixelBuffer> pooledBuffer(int width, int height)
{
    struct Entry {
        int width, height;
        std::shared_ptr<media::PixelBufferPool> pool;
    };
    static std::mutex mutex;
    static std::vector<Entry> entries;
    std::shared_ptr<media::PixelBufferPool> pool;
    {
        std::lock_guard guard(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->width == width && it->height == height) {
                pool = it->pool;
                std::rotate(entries.begin(), it, it + 1);
                break;
            }
        }
        if (!pool) {
            media::Dictionary attributes {{media::kCVPixelBufferWidthKey, width},
                {media::kCVPixelBufferHeightKey, height},
                {media::kCVPixelBufferPixelFormatTypeKey, media::kCVPixelFormatType_32BGRA}};
            if (media::PixelBufferPool::create(nullptr, &attributes, pool) != media::kCVReturnSuccess || !pool)
                return nullptr;
            entries.insert(entries.begin(), {width, height, pool});
            if (entries.size() > 4)
                entries.pop_back();
        }
    }
    std::shared_ptr<media::PixelBuffer> buffer;
    if (pool->createPixelBuffer(buffer) != media::kCVReturnSuccess)
        return nullptr;
    return buffer;
}

// Sets the alpha byte of `count` 'BGRA' pixels from a 16-byte-aligned start to 255.
void forceOpaque(std::uint8_t* pixels, std::size_t count)
{
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    constexpr std::uint32_t alpha = 0xff000000u;
    std::size_t index = 0;
    for (; index + 4 <= count; index += 4) {
        Lanes lanes;
        std::memcpy(&lanes, pixels + index * 4, sizeof lanes);
        lanes |= alpha;
        std::memcpy(pixels + index * 4, &lanes, sizeof lanes);
    }
    for (; index < count; ++index) {
        std::uint32_t pixel;
        std::memcpy(&pixel, pixels + index * 4, 4);
        pixel |= alpha;
        std::memcpy(pixels + index * 4, &pixel, 4);
    }
}

// Copies X's rows (4 bytes a pixel, B,G,R,A in memory) into a pooled buffer; sources
// without alpha (depth 24) or opaque requests get alpha 255.
std::shared_ptr<const graphics::Image> imageFromRows(const std::uint8_t* rows, int width, int height,
    std::size_t stride, bool opaque)
{
    auto buffer = pooledBuffer(width, height);
    if (!buffer)
        return nullptr;
    auto* destination = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (int y = 0; y < height; ++y) {
        auto* to = destination + std::size_t(y) * buffer->bytesPerRow();
        std::memcpy(to, rows + std::size_t(y) * stride, std::size_t(width) * 4);
        if (opaque)
            forceOpaque(to, std::size_t(width));
    }
    return makeImage(std::move(buffer));
}

// Where an area of `width` pixels is read so that the image can lie over the
// segment itself: rows a multiple of 64 bytes wide, its first pixel 64-byte
// aligned. The read is widened to whole 16 pixels, to the right where the drawable
// has room, else to the left; the segment offset aligns the first wanted pixel.
struct SharedLayout {
    int readLeft = 0;
    int readWidth = 0;
    std::size_t offset = 0;      // where the read starts in the segment
    std::size_t firstPixel = 0;  // where the image starts in the segment
    std::size_t bytesPerRow = 0;
    std::size_t size = 0;        // segment bytes needed, slack included
};

std::optional<SharedLayout> sharedLayout(int left, int width, int height, int drawableWidth)
{
    int wide = (width + 15) / 16 * 16;
    if (left < 0 || left + width > drawableWidth || wide > drawableWidth)
        return std::nullopt;
    int extra = wide - width;
    int right = std::min(extra, drawableWidth - (left + width));
    int leftExtra = extra - right;
    SharedLayout layout;
    layout.readLeft = left - leftExtra;
    layout.readWidth = wide;
    layout.offset = leftExtra ? 64 - std::size_t(leftExtra) * 4 : 0;
    layout.firstPixel = layout.offset + std::size_t(leftExtra) * 4;
    layout.bytesPerRow = std::size_t(wide) * 4;
    layout.size = layout.offset + layout.bytesPerRow * std::size_t(height) + media::PixelBuffer::tailSlack;
    return layout;
}

// The image over a segment whose pixels are in place; the segment is lent to it.
std::shared_ptr<const graphics::Image> lend(Segment* segment, const SharedLayout& layout, int width, int height)
{
    auto* first = segment->address + layout.firstPixel;
    auto& buffer = segment->buffer;
    if (!buffer || buffer->baseAddress() != first || buffer->width() != width || buffer->height() != height
        || buffer->bytesPerRow() != layout.bytesPerRow) {
        buffer = media::PixelBuffer::makeOverBytes(width, height, media::kCVPixelFormatType_32BGRA, first,
            layout.bytesPerRow);
        if (!buffer) {
            SegmentRing::shared().release(segment);
            return nullptr;
        }
    } else {
        buffer->resetForReuse();
    }
    std::shared_ptr<media::PixelBuffer> raster(
        buffer.get(), ReturnSegment {segment}, CachedAllocator<media::PixelBuffer>(&rasterBlocks()));
    return makeImage(std::move(raster));
}

// An area through a shared segment, the image over the segment's memory.
// Absent when SHM cannot be used for it (the caller reads it another way);
// `failed` when the server answered with an error.
std::shared_ptr<const graphics::Image> readShared(const std::shared_ptr<XConnection>& x, xcb_drawable_t drawable,
    int left, int top, int width, int height, int drawableWidth, bool opaque, bool& failed)
{
    auto layout = sharedLayout(left, width, height, drawableWidth);
    if (!layout)
        return nullptr;
    auto& ring = SegmentRing::shared();
    auto* segment = ring.acquire(x, layout->size);
    if (!segment)
        return nullptr;
    auto* c = x->raw();
    ReplyPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
        xcb_shm_get_image(c, drawable, std::int16_t(layout->readLeft), std::int16_t(top),
            std::uint16_t(layout->readWidth), std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id,
            std::uint32_t(layout->offset)),
        nullptr));
    if (!reply || reply->size < layout->bytesPerRow * std::size_t(height)) {
        ring.release(segment);
        failed = true;
        return nullptr;
    }
    if (opaque || reply->depth != 32)
        forceOpaque(segment->address + layout->offset, std::size_t(layout->readWidth) * std::size_t(height));
    return lend(segment, *layout, width, height);
}

struct RootRect {
    int x, y, width, height;
};

// The root drawn into a segment's 32-bit pixmap: sent, its outcome read later so
// that it shares the round trip of the request sent after it.
struct PendingDrawing {
    Segment* segment = nullptr;
    SharedLayout layout;
    int width = 0;
    int height = 0;
    std::optional<xcb_void_cookie_t> pixmapMade, pictureMade;
    xcb_void_cookie_t drawn {};
};

std::optional<PendingDrawing> beginRootDrawing(const std::shared_ptr<XConnection>& x, const RootRect& area,
    int rootWidth, ScreenCaptureReading reading)
{
    if (!reading.sharedMemory)
        return std::nullopt;
    auto& ring = SegmentRing::shared();
    auto drawing = ring.rootDrawing(x);
    if (!drawing || !reading.rootIntoSegments)
        return std::nullopt;
    auto layout = sharedLayout(area.x, area.width, area.height, rootWidth);
    if (!layout)
        return std::nullopt;
    auto* segment = ring.acquire(x, layout->size);
    if (!segment)
        return std::nullopt;
    auto* c = x->raw();
    PendingDrawing pending {segment, *layout, area.width, area.height, std::nullopt, std::nullopt, {}};
    if (!segment->pixmap || segment->pixmapOffset != layout->offset || segment->pixmapWidth != layout->readWidth
        || segment->pixmapHeight != area.height) {
        freePixmap(*x, *segment);
        segment->pixmap = xcb_generate_id(c);
        pending.pixmapMade = xcb_shm_create_pixmap_checked(c, segment->pixmap, x->root(),
            std::uint16_t(layout->readWidth), std::uint16_t(area.height), 32, segment->id,
            std::uint32_t(layout->offset));
        segment->picture = xcb_generate_id(c);
        pending.pictureMade
            = xcb_render_create_picture_checked(c, segment->picture, segment->pixmap, drawing->argb, 0, nullptr);
        segment->pixmapOffset = layout->offset;
        segment->pixmapWidth = layout->readWidth;
        segment->pixmapHeight = area.height;
    }
    // Alpha comes out 255: the root's format has none.
    pending.drawn = xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, drawing->rootPicture, XCB_NONE,
        segment->picture, std::int16_t(layout->readLeft), std::int16_t(area.y), 0, 0, 0, 0,
        std::uint16_t(layout->readWidth), std::uint16_t(area.height));
    return pending;
}

// Once a later request has been answered, the drawing is done: no round trip of its own.
// None with `failed` set when the server refused it (drawing is then given up).
std::shared_ptr<const graphics::Image> finishRootDrawing(XConnection& x, const PendingDrawing& pending, bool& failed)
{
    auto* c = x.raw();
    bool refused = false;
    for (auto cookie : {pending.pixmapMade, pending.pictureMade, std::optional<xcb_void_cookie_t>(pending.drawn)}) {
        if (!cookie)
            continue;
        ReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, *cookie));
        refused = refused || error;
    }
    if (refused) {
        freePixmap(x, *pending.segment);
        SegmentRing::shared().release(pending.segment);
        SegmentRing::shared().giveUpRootDrawing();
        failed = true;
        return nullptr;
    }
    return lend(pending.segment, pending.layout, pending.width, pending.height);
}

// One rectangle of a drawable (root or pixmap) `drawableWidth` wide, in its own coordinates.
std::shared_ptr<const graphics::Image> read(const std::shared_ptr<XConnection>& x, xcb_drawable_t drawable, int left,
    int top, int width, int height, int drawableWidth, bool opaque, ScreenCaptureReading reading)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* c = x->raw();
    if (reading.sharedMemory) {
        bool failed = false;
        auto image = readShared(x, drawable, left, top, width, height, drawableWidth, opaque, failed);
        if (image || failed)
            return image;
    }
    std::size_t size = std::size_t(width) * height * 4;
    ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(left), std::int16_t(top),
            std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr));
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < size)
        return nullptr;
    return imageFromRows(xcb_get_image_data(reply.get()), width, height, std::size_t(width) * 4,
        opaque || reply->depth != 32);
}

std::optional<RootRect> clip(const graphics::Rect& rootArea, int rootWidth, int rootHeight)
{
    double left = std::max(rootArea.minX(), 0.0);
    double top = std::max(rootArea.minY(), 0.0);
    double right = std::min(rootArea.maxX(), double(rootWidth));
    double bottom = std::min(rootArea.maxY(), double(rootHeight));
    int x0 = int(std::floor(left)), y0 = int(std::floor(top));
    int x1 = int(std::ceil(right)), y1 = int(std::ceil(bottom));
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return RootRect {x0, y0, x1 - x0, y1 - y0};
}

// The root's size at the last capture (width << 16 | height; 0 before the first).
std::atomic<std::uint32_t> knownRootSize {0};

// An area of the root, opaque. The root's geometry is asked in the same round trip
// as the pixels, clipped to the size known from the last call; only when the root
// has changed size since is the area clipped and read again. Where it can, the
// server draws the root straight into a segment (one pass, alpha set on the way);
// else the pixels are read with ShmGetImage or GetImage.
std::shared_ptr<const graphics::Image> readRoot(const std::shared_ptr<XConnection>& x, const graphics::Rect& rootArea,
    ScreenCaptureReading reading)
{
    auto* c = x->raw();
    std::uint32_t known = knownRootSize.load(std::memory_order_relaxed);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int width = int(known >> 16), height = int(known & 0xffff);
        RootRect area {0, 0, 0, 0};
        if (known) {
            if (auto clipped = clip(rootArea, width, height))
                area = *clipped;
        }
        const bool inside = area.width > 0;
        auto pending = inside ? beginRootDrawing(x, area, width, reading) : std::nullopt;
        auto geometryCookie = xcb_get_geometry(c, x->root());
        std::shared_ptr<const graphics::Image> image;
        if (inside && !pending)
            image = read(x, x->root(), area.x, area.y, area.width, area.height, width, true, reading);
        ReplyPtr<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, geometryCookie, nullptr));
        if (pending) {
            bool failed = false;
            image = finishRootDrawing(*x, *pending, failed);
            if (failed && root)
                image = read(x, x->root(), area.x, area.y, area.width, area.height, width, true, reading);
        }
        if (!root)
            return nullptr;
        std::uint32_t actual = (std::uint32_t(root->width) << 16) | root->height;
        // Pixels and geometry were taken back to back: the pixels are of a root of
        // that size.
        if (actual == known)
            return image;
        image.reset();
        known = actual;
        knownRootSize.store(actual, std::memory_order_relaxed);
    }
    return nullptr;
}

graphics::Rect rootAreaOf(const graphics::Rect& area)
{
    if (area.isInfinite())
        return area;
    return Coordinates::windowServerToRoot(area);
}

// The child of the root that holds the window (its manager's frame, or itself).
std::optional<xcb_window_t> topLevelOf(XConnection& x, xcb_window_t window)
{
    for (int depth = 0; depth < 16; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.raw(), xcb_query_tree(x.raw(), window), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == x.root() || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

// `again`: the window was noted as redirected, but naming its pixmap failed: the
// id belongs to a new window now (the server reuses ids of destroyed windows).
void ensureRedirected(XConnection& x, xcb_window_t topLevel, bool again = false)
{
    static std::mutex mutex;
    static std::set<xcb_window_t> redirected;
    {
        std::lock_guard guard(mutex);
        if (!redirected.insert(topLevel).second && !again)
            return;
    }
    // Automatic: the server still shows the window as before; a compositing manager
    // that already redirects it makes this fail harmlessly.
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(x.raw(),
        xcb_composite_redirect_window_checked(x.raw(), topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
}

bool nameWindowPixmap(XConnection& x, xcb_window_t topLevel, xcb_pixmap_t pixmap)
{
    ReplyPtr<xcb_generic_error_t> error(
        xcb_request_check(x.raw(), xcb_composite_name_window_pixmap_checked(x.raw(), topLevel, pixmap)));
    return !error;
}

struct WindowPixels {
    std::shared_ptr<const graphics::Image> image;
    // Where the image lies, in root space.
    int rootX = 0;
    int rootY = 0;
};

// The window's own pixels over `rootArea` (its bounds when null), whatever lies in
// front: those of its top level, the frame its manager drew round it included, as
// the user sees the window. The pixmap holds no shadow (a compositing manager draws
// those on the root alone), so there is no framing to leave out.
std::optional<WindowPixels> windowPixels(const std::shared_ptr<XConnection>& connection, WindowId window,
    const graphics::Rect& rootArea, bool opaque, ScreenCaptureReading reading)
{
    auto& x = *connection;
    auto* c = x.raw();
    auto topLevel = topLevelOf(x, window);
    if (!topLevel)
        return std::nullopt;
    ensureRedirected(x, *topLevel);
    auto geometryCookie = xcb_get_geometry(c, *topLevel);
    auto positionCookie = xcb_translate_coordinates(c, *topLevel, x.root(), 0, 0);
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    if (!geometry || !position)
        return std::nullopt;
    // The redirected pixmap holds the top level with its border.
    const int border = geometry->border_width;
    const int pixmapX = position->dst_x - border;
    const int pixmapY = position->dst_y - border;
    const int pixmapWidth = geometry->width + 2 * border;
    auto bounds = graphics::Rect::make(pixmapX, pixmapY, pixmapWidth, geometry->height + 2 * border);
    auto wanted = rootArea.isNull() ? bounds : bounds.intersection(rootArea);
    if (wanted.isNull() || wanted.isEmpty())
        return std::nullopt;
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (!nameWindowPixmap(x, *topLevel, pixmap)) {
        ensureRedirected(x, *topLevel, true);
        if (!nameWindowPixmap(x, *topLevel, pixmap))
            return std::nullopt;
    }
    int x0 = int(std::floor(wanted.minX())), y0 = int(std::floor(wanted.minY()));
    int x1 = int(std::ceil(wanted.maxX())), y1 = int(std::ceil(wanted.maxY()));
    auto image = read(connection, pixmap, x0 - pixmapX, y0 - pixmapY, x1 - x0, y1 - y0, pixmapWidth, opaque, reading);
    xcb_free_pixmap(c, pixmap);
    if (!image)
        return std::nullopt;
    return WindowPixels {std::move(image), x0, y0};
}

pixman_image_t* wrap(const graphics::Image& image)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width(), image.height(),
        reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(image.data())), int(image.bytesPerRow()));
}

}

std::shared_ptr<const graphics::Image> ScreenCapture::image(const graphics::Rect& area, std::uint32_t listOptions,
    WindowId window, std::uint32_t imageOptions, Reading reading)
{
    auto x = XConnection::shared();
    if (!x)
        return nullptr;
    bool opaque = imageOptions & WindowImageOption::shouldBeOpaque;
    bool alone = window != 0 && (listOptions & WindowListOption::includingWindow)
        && !(listOptions & (WindowListOption::onScreenAboveWindow | WindowListOption::onScreenBelowWindow));
    if (alone) {
        auto pixels = windowPixels(x, window, area.isNull() ? graphics::Rect::null() : rootAreaOf(area), opaque, reading);
        return pixels ? pixels->image : nullptr;
    }
    return readRoot(x, area.isNull() ? graphics::Rect::infinite() : rootAreaOf(area), reading);
}

// No option changes this image: its black ground is opaque and window pixmaps hold
// no shadow to leave out.
std::shared_ptr<const graphics::Image> ScreenCapture::image(const graphics::Rect& area,
    const std::vector<WindowId>& windows, [[maybe_unused]] std::uint32_t imageOptions, Reading reading)
{
    auto x = XConnection::shared();
    if (!x)
        return nullptr;
    auto rootArea = area.isNull() ? graphics::Rect::infinite() : rootAreaOf(area);
    ReplyPtr<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(x->raw(), xcb_get_geometry(x->raw(), x->root()), nullptr));
    if (!root)
        return nullptr;
    // Only what lies on the root is drawn; an area that misses it gives nothing.
    auto visible = clip(rootArea, root->width, root->height);
    if (!visible)
        return nullptr;
    // The image covers the whole area, so a window partly off the root keeps its
    // place in it: the part past the root's edge stays black.
    auto frame = rootArea.isInfinite() ? *visible : RootRect {int(std::floor(rootArea.minX())), int(std::floor(rootArea.minY())),
        int(std::ceil(rootArea.maxX()) - std::floor(rootArea.minX())), int(std::ceil(rootArea.maxY()) - std::floor(rootArea.minY()))};
    if (std::int64_t(frame.width) * frame.height > media::PixelBuffer::maximumPixelCount)
        return nullptr;
    auto buffer = pooledBuffer(frame.width, frame.height);
    if (!buffer)
        return nullptr;
    auto* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.width, frame.height,
        static_cast<std::uint32_t*>(buffer->baseAddress()), int(buffer->bytesPerRow()));
    pixman_color_t black {0, 0, 0, 0xffff};
    pixman_rectangle16_t all {0, 0, std::uint16_t(frame.width), std::uint16_t(frame.height)};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, destination, &black, 1, &all);
    auto visibleRect = graphics::Rect::make(visible->x, visible->y, visible->width, visible->height);
    // The list runs front to back; drawing starts at the back.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it == 0)
            continue;
        auto pixels = windowPixels(x, *it, visibleRect, false, reading);
        if (!pixels)
            continue;
        auto* source = wrap(*pixels->image);
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0,
            pixels->rootX - frame.x, pixels->rootY - frame.y, pixels->image->width(), pixels->image->height());
        pixman_image_unref(source);
    }
    pixman_image_unref(destination);
    return makeImage(std::move(buffer));
}

std::size_t ScreenCapture::sharedSegmentCount()
{
    return SegmentRing::shared().made();
}

bool ScreenCapture::isOverSharedSegment(const graphics::Image& image)
{
    return image.raster() && std::get_deleter<ReturnSegment>(image.raster()) != nullptr;
}

}
