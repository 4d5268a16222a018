#include "Vistrel/Utility/Utility.Screen.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/Screen.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"

namespace vistrel {

using platform::display::Coordinates;
using platform::display::ScreenSource;

namespace {

struct Display {
    DisplayId id;
    petrin::Rect bounds;
};

// The displays as they are now, read from the shared screen list: looked up on
// every frame (the cursor's screen), so no list is made for them.
class ActiveDisplays {
public:
    ActiveDisplays() : m_screens(ScreenSource::current()->screenList()) { }

    template<typename Visit>
    void forEach(Visit&& visit) const
    {
        for (const auto& screen : *m_screens)
            visit(Display {screen->id(), toPetrin(Coordinates::rootToWindowServer(screen->rootFrame()))});
    }

    template<typename Matches>
    std::optional<DisplayId> first(Matches&& matches) const
    {
        std::optional<DisplayId> found;
        forEach([&](const Display& display) {
            if (!found && matches(display))
                found = display.id;
        });
        return found;
    }

private:
    std::shared_ptr<const ScreenSource::ScreenList> m_screens;
};

bool containsInclusive(const petrin::Rect& bounds, const petrin::Rect& rect)
{
    return rect.minX() >= bounds.minX() && rect.maxX() <= bounds.maxX() && rect.minY() >= bounds.minY()
        && rect.maxY() <= bounds.maxY();
}

}

petrin::Rect ScreenUtility::normalize(const petrin::Rect& rect)
{
    return toPetrin(Coordinates::reflect(toGraphics(rect), Coordinates::mainScreenHeight()));
}

petrin::Point ScreenUtility::normalize(petrin::Point point)
{
    return toPetrin(Coordinates::reflect(toGraphics(point), Coordinates::mainScreenHeight()));
}

std::optional<DisplayId> ScreenUtility::display(const petrin::Rect& rect)
{
    ActiveDisplays displays;
    // An overlap with an area counts first, as the server's rectangle query does.
    if (auto found = displays.first([&](const Display& display) {
            auto overlap = display.bounds.intersection(rect);
            return !overlap.isNull() && overlap.width() > 0 && overlap.height() > 0;
        }))
        return found;
    return displays.first([&](const Display& display) { return containsInclusive(display.bounds, rect); });
}

std::optional<DisplayId> ScreenUtility::display(petrin::Point point)
{
    ActiveDisplays displays;
    if (auto found = displays.first([&](const Display& display) {
            const auto& b = display.bounds;
            return point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
        }))
        return found;
    return displays.first([&](const Display& display) {
        const auto& b = display.bounds;
        return point.x >= b.minX() && point.x <= b.maxX() && point.y >= b.minY() && point.y <= b.maxY();
    });
}

ScreenPtr ScreenUtility::screen(petrin::Point point)
{
    auto display = ScreenUtility::display(normalize(point));
    if (!display)
        return nullptr;
    auto screens = ScreenSource::current()->screenList();
    for (const auto& screen : *screens) {
        if (screen->id() == *display)
            return screen;
    }
    return nullptr;
}

double ScreenUtility::factor(DisplayId display)
{
    auto screens = ScreenSource::current()->screenList();
    for (const auto& screen : *screens) {
        if (screen->id() == display)
            return screen->backingScaleFactor();
    }
    return 1.0;
}

}

#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/SessionKind.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Vistrel/Vistrel.hpp"

namespace vistrel {

CapturedImage ScreenUtility::capture(std::optional<petrin::Rect> area, std::optional<WindowId> window,
    std::optional<std::uint32_t> listOptions, std::optional<std::uint32_t> imageOptions)
{
    using namespace platform::display;
    platform::graphics::Rect rect = area ? toGraphics(normalize(*area))
        : window                         ? platform::graphics::Rect::null()
                                         : platform::graphics::Rect::infinite();
    auto list = listOptions.value_or(window ? WindowListOption::includingWindow : WindowListOption::all);
    return ScreenCapture::image(rect, list, window.value_or(0), imageOptions.value_or(WindowImageOption::defaultOptions));
}

CapturedImage ScreenUtility::capture(std::optional<petrin::Rect> area, const std::vector<WindowId>& windows,
    std::optional<std::uint32_t> options)
{
    using namespace platform::display;
    auto rect = area ? toGraphics(normalize(*area)) : platform::graphics::Rect::infinite();
    return ScreenCapture::image(rect, windows, options.value_or(WindowImageOption::shouldBeOpaque));
}

bool ScreenUtility::canCapture()
{
    return !platform::display::isWaylandSession();
}

std::int64_t ScreenUtility::captureAccessRequestCount()
{
    return 0;
}

void ScreenUtility::requestCaptureAccess(bool)
{
}

bool ScreenUtility::openSystemPreferences()
{
    logInfo([] { return std::string("ScreenUtility has no screen recording settings to open on this desktop."); });
    return false;
}

}
