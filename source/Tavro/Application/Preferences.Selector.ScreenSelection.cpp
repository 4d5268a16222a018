#include "Tavro/Application/Preferences.Selector.ScreenSelection.hpp"

#include "Internal/Log/Logger.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <cmath>
#include <string>

namespace tavro {

using Selection = vistrel::ScreenSelection;

namespace {

// A stored rectangle describes an area to record: finite, and wide and high. Anything
// else (a damaged or hand-edited file) is dropped with a warning.
std::optional<petrin::Rect> usable(std::optional<petrin::Rect> stored, const char* key)
{
    if (!stored)
        return std::nullopt;
    auto const& r = *stored;
    bool const finite = std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
    if (finite && r.size.width > 0 && r.size.height > 0)
        return stored;
    internal::Logger::defaultInstance()->logWarning(std::string("Ignoring the stored selection \"") + key
        + "\": its frame has no area.");
    return std::nullopt;
}

// Inclusive, so a zero-size rectangle inside (or on the edge) counts.
bool contains(const petrin::Rect& outer, const petrin::Rect& inner)
{
    if (outer.isNull() || inner.isNull())
        return false;
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY()
        && inner.maxY() <= outer.maxY();
}

// An overlap of positive area; rectangles that only touch do not meet.
bool intersects(const petrin::Rect& a, const petrin::Rect& b)
{
    if (a.isNull() || b.isNull())
        return false;
    return a.intersectsHorizontally(b) && a.intersectsVertically(b);
}

}

std::shared_ptr<Preferences::Selector::ScreenSelection> Preferences::Selector::ScreenSelection::make()
{
    return std::shared_ptr<ScreenSelection>(new ScreenSelection());
}

Preferences::Selector::ScreenSelection::ScreenSelection()
    : Mutable(&ScreenSelection::getter, &ScreenSelection::setter, nullptr)
{
}

std::optional<Selection> Preferences::Selector::ScreenSelection::getter()
{
    using vistrel::Screen;
    auto const& group = selector();
    auto const storedLocal = usable(group.frameLocal->get(), "Selection.Frame.Local");
    auto const storedGlobal = usable(group.frameGlobal->get(), "Selection.Frame.Global");

    if (auto const screen = group.screen->get(); screen && *screen) {
        if (auto const local = storedLocal) {
            auto const bounds = Screen::bounds(*screen);
            if (contains(bounds, *local) || intersects(bounds, *local))
                return Selection::withLocal(*local, *screen);
        }
    }
    if (auto const global = storedGlobal) {
        if (auto screen = Screen::containing(*global))
            return Selection::withGlobal(*global, std::move(screen));
    }
    if (auto const global = storedGlobal) {
        if (auto screen = Screen::closest(*global)) {
            auto const centred = petrin::Rect { { 0, 0 }, global->size }.centeredIn(Screen::bounds(screen));
            return Selection::withLocal(centred, std::move(screen));
        }
    }
    return std::nullopt;
}

void Preferences::Selector::ScreenSelection::setter(const std::optional<Selection>& value)
{
    auto const& group = selector();
    std::optional<vistrel::ScreenPtr> screen;
    if (value && value->screen())
        screen = value->screen();
    group.screen->set(screen);
    group.frameLocal->set(value ? value->frame().local() : std::nullopt);
    group.frameGlobal->set(value ? value->frame().global() : std::nullopt);
}

}
