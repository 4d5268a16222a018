#include "Platform/Display/CursorImage.hpp"

#include "Platform/Display/XConnection.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::display {

namespace {

std::atomic<std::uint64_t> conversions {0};
std::atomic<std::uint64_t> imageRequests {0};
std::atomic<std::uint64_t> pointerQueries {0};

// A connection of its own that hears when the displayed cursor changes (XFixes
// cursor notify on the root window) and when the pointer moves (XInput 2 raw
// motion), so a capture asks the server only after one of them: the picture on a
// cursor change, the position after a move. The shared query connection reads no
// events, so these cannot go there.
struct Cache {
    std::mutex mutex;
    const XConnection* connection = nullptr;
    xcb_connection_t* watch = nullptr;
    std::uint8_t xfixesEvent = 0;
    std::uint8_t xinputOpcode = 0;
    // Without raw motion the position is asked for on every call.
    bool hearsMotion = false;
    bool cursorChanged = true;
    bool pointerMoved = true;

    CursorImage last;
    std::shared_ptr<const graphics::Image> image;

    void disconnect()
    {
        if (watch)
            xcb_disconnect(watch);
        watch = nullptr;
        image.reset();
        hearsMotion = false;
        cursorChanged = true;
        pointerMoved = true;
    }

    bool connect()
    {
        disconnect();
        int screenNumber = 0;
        watch = XConnection::open(nullptr, &screenNumber);
        if (xcb_connection_has_error(watch)) {
            disconnect();
            return false;
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(watch));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t root = screens.data->root;
        const auto* xfixes = xcb_get_extension_data(watch, &xcb_xfixes_id);
        auto* version = xfixes && xfixes->present
            ? xcb_xfixes_query_version_reply(watch, xcb_xfixes_query_version(watch, 4, 0), nullptr)
            : nullptr;
        if (!version) {
            disconnect();
            return false;
        }
        std::free(version);
        xfixesEvent = xfixes->first_event;
        xcb_xfixes_select_cursor_input(watch, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
        const auto* xinput = xcb_get_extension_data(watch, &xcb_input_id);
        if (xinput && xinput->present) {
            auto* inputVersion = xcb_input_xi_query_version_reply(watch, xcb_input_xi_query_version(watch, 2, 2), nullptr);
            const bool raw = inputVersion
                && (inputVersion->major_version > 2 || (inputVersion->major_version == 2 && inputVersion->minor_version >= 1));
            std::free(inputVersion);
            if (raw) {
                struct {
                    xcb_input_event_mask_t head;
                    std::uint32_t mask;
                } request {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
                auto* error = xcb_request_check(watch, xcb_input_xi_select_events_checked(watch, root, 1, &request.head));
                hearsMotion = error == nullptr;
                std::free(error);
                xinputOpcode = xinput->major_opcode;
            }
        }
        xcb_flush(watch);
        return true;
    }

    // What happened since the last call; no request is made.
    void readEvents()
    {
        while (auto* event = xcb_poll_for_event(watch)) {
            const auto type = event->response_type & 0x7f;
            if (type == xfixesEvent + XCB_XFIXES_CURSOR_NOTIFY)
                cursorChanged = true;
            else if (type == XCB_GE_GENERIC
                && reinterpret_cast<xcb_ge_generic_event_t*>(event)->extension == xinputOpcode)
                pointerMoved = true;
            std::free(event);
        }
    }

    void fetchImage()
    {
        imageRequests.fetch_add(1);
        auto* reply = xcb_xfixes_get_cursor_image_reply(watch, xcb_xfixes_get_cursor_image(watch), nullptr);
        if (!reply)
            return;
        cursorChanged = false;
        pointerMoved = false;
        last.hotX = reply->xhot;
        last.hotY = reply->yhot;
        last.rootX = reply->x;
        last.rootY = reply->y;
        if (!image || last.serial != reply->cursor_serial) {
            image.reset();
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
                    image = graphics::Image::make(std::move(buffer), graphics::ColorSpace::createDeviceRGB());
                    conversions.fetch_add(1);
                }
            }
        }
        last.serial = reply->cursor_serial;
        std::free(reply);
    }

    void fetchPosition()
    {
        pointerQueries.fetch_add(1);
        auto* screens = xcb_setup_roots_iterator(xcb_get_setup(watch)).data;
        auto* pointer = xcb_query_pointer_reply(watch, xcb_query_pointer(watch, screens->root), nullptr);
        if (!pointer)
            return;
        pointerMoved = false;
        last.rootX = pointer->root_x;
        last.rootY = pointer->root_y;
        std::free(pointer);
    }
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
    auto& k = cache();
    std::lock_guard guard(k.mutex);
    if (k.connection != x.get() || !k.watch || xcb_connection_has_error(k.watch)) {
        k.connection = x.get();
        if (!k.connect())
            return std::nullopt;
    }
    k.readEvents();
    if (k.cursorChanged || !k.image)
        k.fetchImage();
    else if (k.pointerMoved || !k.hearsMotion)
        k.fetchPosition();
    if (!k.image)
        return std::nullopt;
    CursorImage cursor = k.last;
    cursor.image = k.image;
    return cursor;
}

std::uint64_t CursorImage::conversionCount()
{
    return conversions.load();
}

std::uint64_t CursorImage::imageRequestCount()
{
    return imageRequests.load();
}

std::uint64_t CursorImage::pointerQueryCount()
{
    return pointerQueries.load();
}

}
