#include "Vistrel/Screen/Screen.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/Screen.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"

#include <cmath>
#include <limits>

namespace vistrel {

using platform::display::ScreenSource;

namespace {

// The platform's point-in-rectangle test: minimum edges inside, maximum edges outside.
bool contains(const petrin::Rect& rect, petrin::Point point)
{
    return !rect.isNull() && point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY()
        && point.y < rect.maxY();
}

double area(const petrin::Rect& rect)
{
    return rect.isNull() ? 0 : rect.width() * rect.height();
}

}

std::vector<ScreenPtr> Screen::screens()
{
    return ScreenSource::current()->screens();
}

ScreenPtr Screen::main()
{
    return ScreenSource::current()->mainScreen();
}

std::int64_t Screen::id(const ScreenPtr& screen)
{
    return screen ? std::int64_t(screen->id()) : 0;
}

petrin::Rect Screen::frame(const ScreenPtr& screen)
{
    return screen ? toPetrin(screen->frame()) : petrin::Rect {};
}

double Screen::backingScaleFactor(const ScreenPtr& screen)
{
    return screen ? screen->backingScaleFactor() : 1.0;
}

petrin::Rect Screen::bounds(const ScreenPtr& screen)
{
    return {{0, 0}, frame(screen).size};
}

std::optional<double> Screen::refreshRate(const ScreenPtr& screen)
{
    if (!screen)
        return std::nullopt;
    auto rate = screen->refreshRate();
    if (!rate)
        return std::nullopt;
    return petrin::round(*rate);
}

ScreenPtr Screen::with(std::int64_t id)
{
    auto list = ScreenSource::current()->screenList();
    for (const auto& screen : *list) {
        if (Screen::id(screen) == id)
            return screen;
    }
    return nullptr;
}

ScreenPtr Screen::containing(petrin::Point point)
{
    auto list = ScreenSource::current()->screenList();
    for (const auto& screen : *list) {
        if (contains(frame(screen), point))
            return screen;
    }
    return nullptr;
}

ScreenPtr Screen::containing(const petrin::Rect& rect)
{
    ScreenPtr result;
    double best = 0;
    std::optional<petrin::Point> mouse;
    auto list = ScreenSource::current()->screenList();
    for (const auto& screen : *list) {
        auto screenFrame = frame(screen);
        double overlap = area(screenFrame.intersection(rect));
        bool wins = overlap > best;
        if (!wins && overlap > 0 && overlap == best) {
            if (!mouse)
                mouse = mouseLocation();
            wins = contains(screenFrame, *mouse);
        }
        if (wins) {
            result = screen;
            best = overlap;
        }
    }
    return result;
}

ScreenPtr Screen::closest(const petrin::Rect& rect)
{
    ScreenPtr result;
    double best = std::numeric_limits<double>::infinity();
    std::optional<petrin::Point> mouse;
    auto list = ScreenSource::current()->screenList();
    for (const auto& screen : *list) {
        auto screenFrame = frame(screen);
        if (!(screenFrame.size >= rect.size))
            continue;
        double distance = petrin::hypot(screenFrame.center(), rect.center());
        bool wins = distance < best;
        if (!wins && distance == best) {
            if (!mouse)
                mouse = mouseLocation();
            wins = contains(screenFrame, *mouse);
        }
        if (wins) {
            result = screen;
            best = distance;
        }
    }
    return result;
}

namespace {

petrin::Rect flipped(const petrin::Rect& rect, const petrin::Rect& screenFrame)
{
    return {{rect.origin.x, screenFrame.size.height - rect.origin.y - rect.size.height}, rect.size};
}

}

petrin::Rect Screen::convertToLocal(const ScreenPtr& screen, const petrin::Rect& rect, bool flip)
{
    auto screenFrame = frame(screen);
    petrin::Rect local {{rect.origin.x - screenFrame.origin.x, rect.origin.y - screenFrame.origin.y}, rect.size};
    return flip ? flipped(local, screenFrame) : local;
}

petrin::Rect Screen::convertToGlobal(const ScreenPtr& screen, const petrin::Rect& rect, bool flip)
{
    auto screenFrame = frame(screen);
    auto local = flip ? flipped(rect, screenFrame) : rect;
    return {{local.origin.x + screenFrame.origin.x, local.origin.y + screenFrame.origin.y}, local.size};
}

petrin::Point Screen::mouseLocation()
{
    auto location = platform::display::Coordinates::pointerLocation();
    return location ? toPetrin(*location) : petrin::Point {};
}

}
