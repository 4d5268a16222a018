#include "Vistrel/Utility/Utility.Cursor.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/CursorImage.hpp"
#include "Platform/Foundation/BlockCache.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"
#include "Vistrel/Vistrel.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vistrel {

using platform::graphics::Image;
using platform::graphics::ImageRep;
using platform::graphics::MultiImage;

namespace {

// The crosshair of the selector: a plus of 1-point black lines with a white rim,
// drawn at any pixel size.
std::shared_ptr<const Image> drawCrosshair(int pixels)
{
    auto image = Image::makeTransparent(pixels, pixels, platform::graphics::ColorSpace::createDeviceRGB(),
        platform::media::kCVPixelFormatType_32BGRA);
    if (image->isEmpty())
        return image;
    auto& buffer = *image->raster();
    double scale = pixels / 23.0;
    int centre = int(std::floor(11.5 * scale));
    int half = std::max(1, int(std::lround(scale)) / 2);
    auto put = [&](int x, int y, platform::graphics::Pixel p) {
        if (x >= 0 && y >= 0 && x < pixels && y < pixels)
            platform::graphics::writePixel(buffer, x, y, p);
    };
    platform::graphics::Pixel white {255, 255, 255, 255}, black {0, 0, 0, 255};
    for (int pass = 0; pass < 2; ++pass) {
        int width = pass == 0 ? half + std::max(1, int(scale)) : half;
        auto colour = pass == 0 ? white : black;
        for (int i = 0; i < pixels; ++i) {
            for (int d = -width; d <= width; ++d) {
                put(centre + d, i, colour);
                put(i, centre + d, colour);
            }
        }
    }
    return image;
}

std::shared_ptr<const MultiImage> makeCrosshair()
{
    auto image = MultiImage::make({23, 23});
    for (int factor : {1, 2})
        image->addRepresentation(ImageRep::withImage(drawCrosshair(23 * factor), platform::graphics::Size {23, 23}));
    return image;
}

// The 1x bitmap's size and pixels, the key of the standard-cursor table.
std::optional<std::vector<std::uint8_t>> unscaledPixels(const MultiImage& image)
{
    auto rep = image.bestRepresentation(image.size());
    if (!rep)
        return std::nullopt;
    auto bitmap = rep->cgImage(image.size());
    if (!bitmap || bitmap->isEmpty())
        return std::nullopt;
    std::vector<std::uint8_t> key(8);
    int width = bitmap->width(), height = bitmap->height();
    std::memcpy(key.data(), &width, 4);
    std::memcpy(key.data() + 4, &height, 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = bitmap->data() + std::size_t(y) * bitmap->bytesPerRow();
        key.insert(key.end(), row, row + std::size_t(width) * 4);
    }
    return key;
}

struct StandardCursors {
    std::map<std::string, ScreenCursorUtility::NamedCursor, std::less<>> byName;
    std::map<std::vector<std::uint8_t>, std::shared_ptr<const MultiImage>> byPixels;
};

const StandardCursors& standardCursors()
{
    static const StandardCursors cursors = [] {
        StandardCursors built;
        built.byName["Cursor.Crosshair"] = {makeCrosshair(), {11, 11}};
        for (const auto& [name, cursor] : built.byName) {
            if (auto key = unscaledPixels(*cursor.image))
                built.byPixels[*key] = cursor.image;
        }
        return built;
    }();
    return cursors;
}

// The first `rows` rows of the bitmap.
CapturedImage topRows(const CapturedImage& bitmap, int rows)
{
    if (rows <= 0)
        return bitmap;
    std::shared_ptr<platform::media::PixelBuffer> buffer;
    if (platform::media::PixelBuffer::create(bitmap->width(), rows, bitmap->pixelFormat(), nullptr, buffer)
            != platform::media::kCVReturnSuccess
        || !buffer)
        return bitmap;
    for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<std::uint8_t*>(buffer->baseAddress()) + std::size_t(y) * buffer->bytesPerRow(),
            bitmap->data() + std::size_t(y) * bitmap->bytesPerRow(), std::size_t(bitmap->width()) * 4);
    return Image::make(std::move(buffer), bitmap->colorSpace());
}

}

std::optional<petrin::Rect> ScreenCursorUtility::bound(std::optional<petrin::Rect> bounds, const petrin::Rect& frame)
{
    if (!bounds)
        return frame;
    if (frame.intersection(*bounds).isNull())
        return std::nullopt;
    return petrin::Rect {{frame.origin.x - bounds->origin.x, frame.origin.y - bounds->origin.y},
        {frame.width(), frame.height()}};
}

std::shared_ptr<const ImageRep> ScreenCursorUtility::representation(const MultiImage& image, double width)
{
    auto target = std::int64_t(std::ceil(width));
    std::shared_ptr<const ImageRep> choice;
    for (const auto& candidate : image.representations()) {
        if (!choice) {
            choice = candidate;
            continue;
        }
        std::int64_t wide = candidate->pixelsWide();
        std::int64_t chosen = choice->pixelsWide();
        if (wide >= target && chosen < target)
            choice = candidate;
        else if (chosen != target && std::llabs(target - wide) < std::llabs(target - chosen))
            choice = candidate;
    }
    return choice;
}

std::shared_ptr<const MultiImage> ScreenCursorUtility::originalCursorImage(const MultiImage& image)
{
    auto key = unscaledPixels(image);
    if (!key)
        return nullptr;
    const auto& table = standardCursors().byPixels;
    auto found = table.find(*key);
    return found == table.end() ? nullptr : found->second;
}

std::optional<ScreenCursorUtility::NamedCursor> ScreenCursorUtility::standardCursor(std::string_view name)
{
    const auto& table = standardCursors().byName;
    auto found = table.find(name);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

CapturedImage ScreenCursorUtility::SystemCursor::content() const
{
    double target = m_frame.width() * Screen::backingScaleFactor(m_screen);
    auto rep = representation(*m_image, target);
    if (!rep) {
        // The cursor belongs to whichever program is under the pointer: a frame
        // without it beats ending the recording.
        logError([] { return std::string("ScreenCursorUtility found no representation in the cursor image."); });
        return nullptr;
    }
    if (rep->pixelsWide() < target) {
        if (auto original = originalCursorImage(*m_image)) {
            auto wider = representation(*original, target);
            if (wider && wider->pixelsWide() > rep->pixelsWide())
                rep = wider;
        }
    }
    auto bitmap = rep->cgImage();
    if (!bitmap || bitmap->isEmpty()) {
        logError([] { return std::string("ScreenCursorUtility could not make a bitmap of the cursor image."); });
        return nullptr;
    }
    auto size = m_image->size();
    double a = size.width / size.height;
    double b = double(bitmap->width()) / double(bitmap->height());
    if (a > b) {
        auto rows = static_cast<int>(std::trunc(bitmap->width() / a));
        return topRows(bitmap, rows);
    }
    return bitmap;
}

namespace {

// The server's cursor picture as an image of one representation. The picture stays
// the same object while the server's cursor does, so the image is made again only
// when the cursor changes, not on every frame.
std::shared_ptr<const MultiImage> systemCursorImage(const std::shared_ptr<const Image>& picture)
{
    struct Made {
        std::mutex mutex;
        std::shared_ptr<const Image> picture;
        std::shared_ptr<const MultiImage> image;
    };
    // Leaked on purpose: frames are composed on threads that may outlive statics.
    static auto* made = new Made;
    std::lock_guard guard(made->mutex);
    if (made->picture != picture || !made->image) {
        auto image = MultiImage::make(toGraphics(petrin::Size {double(picture->width()), double(picture->height())}));
        image->addRepresentation(ImageRep::withImage(picture));
        made->picture = picture;
        made->image = std::move(image);
    }
    return made->image;
}

}

std::shared_ptr<ScreenCursor> ScreenCursorUtility::cursor(std::optional<petrin::Rect> bounds)
{
    // The picture and the pointer's place come from one reply of the server: one
    // round trip a frame instead of two, and the two always agree.
    auto current = platform::display::CursorImage::current();
    if (!current || !current->image || current->image->isEmpty())
        return nullptr;
    auto location = petrin::round(toPetrin(platform::display::Coordinates::rootToGlobal(
        platform::graphics::Point {double(current->rootX), double(current->rootY)})));
    auto screen = ScreenUtility::screen(location);
    if (!screen)
        return nullptr;
    double s = cursorScale();
    petrin::Point hotSpot {current->hotX * s, current->hotY * s};
    if (auto window = ScreenWindowUtility::cursorWindow(true)) {
        auto bitmap = ScreenUtility::capture(std::nullopt, window->id);
        auto frame = bound(bounds, window->frame);
        if (!bitmap || !frame)
            return nullptr;
        return std::make_shared<ImageCursor>(bitmap, *frame, hotSpot, s, screen);
    }
    petrin::Size size {double(current->image->width()), double(current->image->height())};
    auto image = systemCursorImage(current->image);
    petrin::Rect rect {{location.x - hotSpot.x, location.y + hotSpot.y - size.height * s}, size * s};
    auto frame = bound(bounds, rect);
    if (!frame)
        return nullptr;
    // Asked for on every frame of a recording: its memory is recycled.
    static auto* cache = new platform::foundation::BlockCache(8);
    return std::allocate_shared<SystemCursor>(platform::foundation::BlockCacheAllocator<SystemCursor>(cache), image,
        *frame, hotSpot, s, screen);
}

}
