#include "Platform/Display/CursorImage.hpp"

#include "Platform/Display/XConnection.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::display {

namespace {

std::atomic<std::uint64_t> conversions {0};

struct Cache {
    std::mutex mutex;
    const XConnection* connection = nullptr;
    bool available = false;
    std::uint32_t serial = 0;
    std::shared_ptr<const graphics::Image> image;
};

Cache& cache()
{
    static auto* instance = new Cache;
    return *instance;
}

}

std::optional<CursorImage> CursorImage::current()
{
    auto x = XConnection::shared();
    if (!x)
        return std::nullopt;
    auto* c = x->raw();
    auto& k = cache();
    {
        std::lock_guard guard(k.mutex);
        if (k.connection != x.get()) {
            k.connection = x.get();
            k.image.reset();
            auto* version = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr);
            k.available = version != nullptr;
            std::free(version);
        }
        if (!k.available)
            return std::nullopt;
    }
    auto* reply = xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
    if (!reply)
        return std::nullopt;
    CursorImage cursor;
    cursor.hotX = reply->xhot;
    cursor.hotY = reply->yhot;
    cursor.rootX = reply->x;
    cursor.rootY = reply->y;
    cursor.serial = reply->cursor_serial;
    std::lock_guard guard(k.mutex);
    if (!k.image || k.serial != reply->cursor_serial) {
        k.image.reset();
        int width = reply->width, height = reply->height;
        // xcb hands 32-bit premultiplied ARGB words: B,G,R,A bytes on this machine.
        if (width > 0 && height > 0 && xcb_xfixes_get_cursor_image_cursor_image_length(reply) >= width * height) {
            std::shared_ptr<media::PixelBuffer> buffer;
            if (media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32BGRA, nullptr, buffer)
                    == media::kCVReturnSuccess
                && buffer) {
                const auto* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
                for (int y = 0; y < height; ++y)
                    std::memcpy(static_cast<std::uint8_t*>(buffer->baseAddress()) + std::size_t(y) * buffer->bytesPerRow(),
                        pixels + std::size_t(y) * width, std::size_t(width) * 4);
                k.image = graphics::Image::make(std::move(buffer), graphics::ColorSpace::createDeviceRGB());
                k.serial = reply->cursor_serial;
                conversions.fetch_add(1);
            }
        }
    }
    std::free(reply);
    if (!k.image)
        return std::nullopt;
    cursor.image = k.image;
    return cursor;
}

std::uint64_t CursorImage::conversionCount()
{
    return conversions.load();
}

}
