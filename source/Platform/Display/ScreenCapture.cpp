#include "Platform/Display/ScreenCapture.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/XConnection.hpp"
#include "Platform/Display/XReply.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace platform::display {

namespace {

std::atomic<bool> sharedMemoryWanted {true};

struct Segment {
    xcb_shm_seg_t id = 0;
    std::uint8_t* address = nullptr;
    std::size_t size = 0;
    bool inUse = false;
};

// Shared segments of one connection, reused call after call: a call takes a free
// one large enough (or makes one) and gives it back once its pixels are copied.
class SegmentRing {
public:
    static SegmentRing& shared()
    {
        static auto* ring = new SegmentRing;
        return *ring;
    }

    // Absent when the server has no SHM (or refuses a segment).
    Segment* acquire(XConnection& x, std::size_t size)
    {
        std::lock_guard guard(m_mutex);
        if (m_connection != &x) {
            // A new connection (the old one broke): its segments went with it.
            m_segments.clear();
            m_connection = &x;
            ReplyPtr<xcb_shm_query_version_reply_t> version(
                xcb_shm_query_version_reply(x.raw(), xcb_shm_query_version(x.raw()), nullptr));
            m_available = version != nullptr;
        }
        if (!m_available)
            return nullptr;
        for (auto& segment : m_segments) {
            if (!segment->inUse && segment->size >= size) {
                segment->inUse = true;
                return segment.get();
            }
        }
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
        segment->inUse = true;
        m_segments.push_back(std::move(segment));
        ++m_made;
        return m_segments.back().get();
    }

    void release(Segment* segment)
    {
        std::lock_guard guard(m_mutex);
        segment->inUse = false;
    }

    std::size_t made() const
    {
        std::lock_guard guard(m_mutex);
        return m_made;
    }

private:
    mutable std::mutex m_mutex;
    const XConnection* m_connection = nullptr;
    bool m_available = false;
    std::vector<std::unique_ptr<Segment>> m_segments;
    std::size_t m_made = 0;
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

const std::shared_ptr<const graphics::ColorSpace>& deviceRGB()
{
    static auto space = graphics::ColorSpace::createDeviceRGB();
    return space;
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
        const auto* from = rows + std::size_t(y) * stride;
        if (!opaque) {
            std::memcpy(to, from, std::size_t(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + x * 4, 4);
            pixel |= 0xff000000u;
            std::memcpy(to + x * 4, &pixel, 4);
        }
    }
    return graphics::Image::make(std::move(buffer), deviceRGB());
}

// One rectangle of a drawable (root or pixmap), in its own coordinates.
std::shared_ptr<const graphics::Image> read(XConnection& x, xcb_drawable_t drawable, int left, int top, int width,
    int height, bool opaque)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* c = x.raw();
    std::size_t size = std::size_t(width) * height * 4;
    if (sharedMemoryWanted.load(std::memory_order_relaxed)) {
        if (auto* segment = SegmentRing::shared().acquire(x, size)) {
            ReplyPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
                xcb_shm_get_image(c, drawable, std::int16_t(left), std::int16_t(top), std::uint16_t(width),
                    std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
                nullptr));
            std::shared_ptr<const graphics::Image> image;
            if (reply && reply->size >= size)
                image = imageFromRows(segment->address, width, height, std::size_t(width) * 4,
                    opaque || reply->depth != 32);
            SegmentRing::shared().release(segment);
            return image;
        }
    }
    ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(left), std::int16_t(top),
            std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr));
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < size)
        return nullptr;
    return imageFromRows(xcb_get_image_data(reply.get()), width, height, std::size_t(width) * 4,
        opaque || reply->depth != 32);
}

struct RootRect {
    int x, y, width, height;
};

std::optional<RootRect> clipToRoot(XConnection& x, const graphics::Rect& rootArea)
{
    ReplyPtr<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(x.raw(), xcb_get_geometry(x.raw(), x.root()), nullptr));
    if (!root)
        return std::nullopt;
    double left = std::max(rootArea.minX(), 0.0);
    double top = std::max(rootArea.minY(), 0.0);
    double right = std::min(rootArea.maxX(), double(root->width));
    double bottom = std::min(rootArea.maxY(), double(root->height));
    int x0 = int(std::floor(left)), y0 = int(std::floor(top));
    int x1 = int(std::ceil(right)), y1 = int(std::ceil(bottom));
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return RootRect {x0, y0, x1 - x0, y1 - y0};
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

// The window's own pixels over `rootArea` (its bounds when null), whatever lies in front.
std::optional<WindowPixels> windowPixels(XConnection& x, WindowId window, const graphics::Rect& rootArea, bool opaque,
    bool ignoreFraming)
{
    auto* c = x.raw();
    auto topLevel = topLevelOf(x, window);
    if (!topLevel)
        return std::nullopt;
    ensureRedirected(x, *topLevel);
    auto shown = ignoreFraming ? window : *topLevel;
    auto geometryCookie = xcb_get_geometry(c, shown);
    auto positionCookie = xcb_translate_coordinates(c, shown, x.root(), 0, 0);
    auto topPositionCookie = xcb_translate_coordinates(c, *topLevel, x.root(), 0, 0);
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> topPosition(
        xcb_translate_coordinates_reply(c, topPositionCookie, nullptr));
    if (!geometry || !position || !topPosition)
        return std::nullopt;
    // The redirected pixmap holds the top level with its border.
    int border = geometry->border_width;
    double left = position->dst_x - (shown == *topLevel ? border : 0);
    double top = position->dst_y - (shown == *topLevel ? border : 0);
    auto bounds = graphics::Rect::make(left, top, geometry->width + (shown == *topLevel ? 2 * border : 0),
        geometry->height + (shown == *topLevel ? 2 * border : 0));
    auto wanted = rootArea.isNull() ? bounds : bounds.intersection(rootArea);
    if (wanted.isNull() || wanted.isEmpty())
        return std::nullopt;
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (!nameWindowPixmap(x, *topLevel, pixmap)) {
        ensureRedirected(x, *topLevel, true);
        if (!nameWindowPixmap(x, *topLevel, pixmap))
            return std::nullopt;
    }
    ReplyPtr<xcb_get_geometry_reply_t> topGeometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, *topLevel), nullptr));
    int topBorder = topGeometry ? topGeometry->border_width : 0;
    int pixmapX = topPosition->dst_x - topBorder;
    int pixmapY = topPosition->dst_y - topBorder;
    int x0 = int(std::floor(wanted.minX())), y0 = int(std::floor(wanted.minY()));
    int x1 = int(std::ceil(wanted.maxX())), y1 = int(std::ceil(wanted.maxY()));
    auto image = read(x, pixmap, x0 - pixmapX, y0 - pixmapY, x1 - x0, y1 - y0, opaque);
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
    WindowId window, std::uint32_t imageOptions)
{
    auto x = XConnection::shared();
    if (!x)
        return nullptr;
    bool opaque = imageOptions & WindowImageOption::shouldBeOpaque;
    bool alone = window != 0 && (listOptions & WindowListOption::includingWindow)
        && !(listOptions & (WindowListOption::onScreenAboveWindow | WindowListOption::onScreenBelowWindow));
    if (alone) {
        auto pixels = windowPixels(*x, window, area.isNull() ? graphics::Rect::null() : rootAreaOf(area), opaque,
            imageOptions & WindowImageOption::boundsIgnoreFraming);
        return pixels ? pixels->image : nullptr;
    }
    auto rootArea = area.isNull() ? graphics::Rect::infinite() : rootAreaOf(area);
    auto clipped = clipToRoot(*x, rootArea);
    if (!clipped)
        return nullptr;
    return read(*x, x->root(), clipped->x, clipped->y, clipped->width, clipped->height, true);
}

std::shared_ptr<const graphics::Image> ScreenCapture::image(const graphics::Rect& area,
    const std::vector<WindowId>& windows, std::uint32_t imageOptions)
{
    auto x = XConnection::shared();
    if (!x)
        return nullptr;
    auto rootArea = area.isNull() ? graphics::Rect::infinite() : rootAreaOf(area);
    auto clipped = clipToRoot(*x, rootArea);
    if (!clipped)
        return nullptr;
    auto buffer = pooledBuffer(clipped->width, clipped->height);
    if (!buffer)
        return nullptr;
    auto* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, clipped->width, clipped->height,
        static_cast<std::uint32_t*>(buffer->baseAddress()), int(buffer->bytesPerRow()));
    pixman_color_t black {0, 0, 0, 0xffff};
    pixman_rectangle16_t all {0, 0, std::uint16_t(clipped->width), std::uint16_t(clipped->height)};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, destination, &black, 1, &all);
    auto clippedRect = graphics::Rect::make(clipped->x, clipped->y, clipped->width, clipped->height);
    bool opaque = imageOptions & WindowImageOption::shouldBeOpaque;
    // The list runs front to back; drawing starts at the back.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it == 0)
            continue;
        auto pixels = windowPixels(*x, *it, clippedRect, false, imageOptions & WindowImageOption::boundsIgnoreFraming);
        if (!pixels)
            continue;
        auto* source = wrap(*pixels->image);
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0,
            pixels->rootX - clipped->x, pixels->rootY - clipped->y, pixels->image->width(), pixels->image->height());
        pixman_image_unref(source);
    }
    pixman_image_unref(destination);
    if (!opaque) {
        // The black ground is opaque already; nothing to force.
    }
    return graphics::Image::make(std::move(buffer), deviceRGB());
}

void ScreenCapture::setUsesSharedMemory(bool uses)
{
    sharedMemoryWanted.store(uses);
}

bool ScreenCapture::usesSharedMemory()
{
    return sharedMemoryWanted.load();
}

std::size_t ScreenCapture::sharedSegmentCount()
{
    return SegmentRing::shared().made();
}

}
