#include "Tavro/Application/Preferences.Selector.ScreenSelection.hpp"

#include "Vistrel/Screen/Screen.hpp"

namespace tavro {

using Selection = vistrel::ScreenSelection;

namespace {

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

    if (auto const screen = group.screen->get(); screen && *screen) {
        if (auto const local = group.frameLocal->get()) {
            auto const bounds = Screen::bounds(*screen);
            if (contains(bounds, *local) || intersects(bounds, *local))
                return Selection::withLocal(*local, *screen);
        }
    }
    if (auto const global = group.frameGlobal->get()) {
        if (auto screen = Screen::containing(*global))
            return Selection::withGlobal(*global, std::move(screen));
    }
    if (auto const global = group.frameGlobal->get()) {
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
