#include "Vistrel/Captor/Captor.Screen.hpp"

#include "Media/ErrorText.hpp"
#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/LayerSnapshot.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Sturdel/Atomic.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Cursor.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"
#include "Vistrel/Vistrel.hpp"

#include <algorithm>

namespace vistrel {

using platform::graphics::CIImage;
namespace ImageOption = platform::display::WindowImageOption;

std::string ScreenCaptorError::description() const
{
    static const char* const names[] = {"cannotCalculateSelectionArea", "cannotRenderFrame", "cannotReadPixelBuffer",
        "noSelection", "noContext", "noPixelBufferPool"};
    return names[int(m_kind)];
}

std::optional<CIImage> ScreenCaptorSource::interaction()
{
    auto manager = interactionManager();
    if (!manager)
        return std::nullopt;
    try {
        return renderInteraction(*manager);
    } catch (...) {
        auto error = std::current_exception();
        logError([error] { return "Failed to render the interaction with error: " + media::describeError(error); });
        return std::nullopt;
    }
}

CIImage ScreenCaptorSource::renderInteraction(InteractionManager& manager)
{
    return overlayContent(manager.render());
}

CIImage overlayContent(const CIImage& overlay)
{
    const auto& layers = overlay.layers();
    if (layers.size() != 1 || !layers.front().content || !layers.front().transform.isIdentity())
        return overlay;
    const auto& layer = layers.front();
    if (layer.content->isEmpty())
        return CIImage();
    // The boxes are the buffer's rows top down; the image's space is y up.
    auto box = layer.content->bounds();
    double pixelsHigh = layer.sourceExtent().height();
    return overlay.cropped(platform::graphics::Rect::make(box.x, pixelsHigh - box.maxY(), box.width, box.height));
}

CIImage overlayContent(const CIImage& overlay, const platform::graphics::LayerSnapshot& snapshot)
{
    auto box = snapshot.contentBox();
    if (box.isNull())
        return CIImage();
    // The box is y down; the image's space is y up.
    double pixelsHigh = snapshot.size.height * snapshot.scale;
    return overlay.cropped(platform::graphics::Rect::make(box.minX(), pixelsHigh - box.maxY(), box.width(), box.height()));
}

struct ScreenCaptorDefaultSource::Synchronized {
    std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
    sturdel::Atomic<std::shared_ptr<InteractionManager>> interactionManager {nullptr, lock};
};

ScreenCaptorDefaultSource::ScreenCaptorDefaultSource() : m_synchronized(std::make_unique<Synchronized>()) { }

ScreenCaptorDefaultSource::~ScreenCaptorDefaultSource() = default;

std::shared_ptr<InteractionManager> ScreenCaptorDefaultSource::interactionManager() const
{
    return m_synchronized->interactionManager.get();
}

void ScreenCaptorDefaultSource::setInteractionManager(std::shared_ptr<InteractionManager> manager)
{
    m_synchronized->interactionManager.set(std::move(manager));
}

std::optional<CIImage> ScreenCaptorDefaultSource::area(std::optional<petrin::Rect> bounds,
    std::optional<WindowId> window, std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions)
{
    auto image = ScreenUtility::capture(bounds, window, listOptions, imageOptions);
    if (!image)
        return std::nullopt;
    return CIImage::withImage(std::move(image));
}

std::optional<CIImage> ScreenCaptorDefaultSource::area(std::optional<petrin::Rect> bounds,
    const std::vector<WindowId>& windows, std::optional<std::uint32_t> options)
{
    auto image = ScreenUtility::capture(bounds, windows, options);
    if (!image)
        return std::nullopt;
    return CIImage::withImage(std::move(image));
}

std::optional<CIImage> ScreenCaptorDefaultSource::cursor(std::optional<petrin::Rect> bounds)
{
    auto found = ScreenCursorUtility::cursor(bounds);
    if (!found)
        return std::nullopt;
    return cursorImage(*found, bounds);
}

std::optional<CIImage> ScreenCaptorDefaultSource::cursorImage(const ScreenCursor& cursor,
    std::optional<petrin::Rect> bounds)
{
    auto content = cursor.content();
    if (!content)
        return std::nullopt;
    double scale = Screen::backingScaleFactor(cursor.screen());
    auto frame = cursor.frame() * scale;
    auto image = filling(CIImage::withImage(std::move(content)), frame);
    if (bounds)
        image = image.cropped(platform::graphics::Rect::make(0, 0, bounds->size.width * scale, bounds->size.height * scale));
    return image;
}

petrin::Size divided(petrin::Size a, petrin::Size b)
{
    return {a.width / b.width, a.height / b.height};
}

CIImage scaling(const CIImage& image, petrin::Size factors)
{
    return image.transformed(platform::graphics::AffineTransform::scale(factors.width, factors.height), true);
}

CIImage translating(const CIImage& image, petrin::Point offset)
{
    return image.transformed(platform::graphics::AffineTransform::translation(offset.x, offset.y), true);
}

CIImage filling(const CIImage& image, const petrin::Rect& extent)
{
    auto e = toPetrin(image.extent());
    auto result = image;
    if (e.size.width != extent.size.width || e.size.height != extent.size.height) {
        double factor = std::max(extent.size.width / e.size.width, extent.size.height / e.size.height);
        result = scaling(result, {factor, factor});
    }
    if (e.origin != extent.origin)
        result = translating(result, extent.origin);
    return result;
}

std::optional<ScreenSelection> refreshed(const ScreenSelection& selection)
{
    if (!selection.window())
        return selection;
    auto fresh = ScreenWindowUtility::window(selection.window()->id);
    // A window its program closed is gone for the recording even while it lives on.
    if (!fresh || fresh->isWithdrawn == true)
        return std::nullopt;
    return ScreenSelection::withWindow(*fresh, selection.screen(), selection.configuration());
}

CIImage composeFrame(const std::optional<ScreenSelection>& initialSelection,
    const std::optional<ScreenSelection>& currentSelection, ScreenCaptorCapture capture, ScreenCaptorSource& source)
{
    using Kind = ScreenCaptorError::Kind;
    if (!initialSelection)
        throw ScreenCaptorError(Kind::noSelection);
    if (!currentSelection)
        throw ScreenCaptorError(Kind::noSelection);
    auto current = refreshed(currentSelection->configure(initialSelection->configuration()));
    if (!current)
        throw ScreenCaptorError(Kind::noSelection);
    auto initialFrame = initialSelection->frame().global();
    auto currentFrame = current->frame().global();
    if (!initialFrame || !currentFrame)
        throw ScreenCaptorError(Kind::cannotCalculateSelectionArea);

    petrin::Rect area {{currentFrame->origin.x, currentFrame->origin.y + currentFrame->size.height - initialFrame->size.height},
        initialFrame->size};

    std::uint32_t options = ImageOption::shouldBeOpaque;
    bool windowMode = initialSelection->window().has_value();
    if (windowMode && !capture.contains(ScreenCaptorCapture::windowShadow()))
        options |= ImageOption::boundsIgnoreFraming;
    options |= Screen::backingScaleFactor(initialSelection->screen()) > 1 ? ImageOption::bestResolution
                                                                         : ImageOption::nominalResolution;

    std::vector<WindowId> windows;
    if (windowMode) {
        const auto& initialWindow = *initialSelection->window();
        if (current->window()) {
            bool bothOn = initialWindow.isOnScreen == true && current->window()->isOnScreen == true;
            if (bothOn || !initialWindow.isOnScreen)
                windows.push_back(initialWindow.id);
        }
        if (capture.contains(ScreenCaptorCapture::desktopBackground())) {
            if (auto desktop = ScreenWindowUtility::desktop(current->screen()))
                windows.push_back(desktop->id);
        }
        if (windows.empty())
            windows.push_back(0);
    }

    std::optional<CIImage> base;
    if (!windows.empty())
        base = source.area(area, windows, options);
    else if (auto cursorWindow = ScreenWindowUtility::cursor())
        base = source.area(area, cursorWindow->id, platform::display::WindowListOption::onScreenBelowWindow, options);
    else
        base = source.area(area, options);
    CIImage frame = base ? *base : CIImage::withColor({0, 0, 0, 0});

    if (auto manager = source.interactionManager())
        manager->setOffset(area.origin);
    if (auto overlay = source.interaction())
        frame = overlay->composited(frame);
    if (capture.contains(ScreenCaptorCapture::cursor())) {
        if (auto cursor = source.cursor(area))
            frame = cursor->composited(frame);
    }
    return frame;
}

void renderFrame(const platform::graphics::ImageContext& context, const CIImage& frame, platform::media::PixelBuffer& buffer)
{
    context.render(frame, buffer, platform::graphics::Rect::make(0, 0, buffer.width(), buffer.height()));
}

}
