#include "Platform/Display/Coordinates.hpp"

#include "Platform/Display/Screen.hpp"

namespace platform::display {

graphics::Rect Coordinates::mainRootFrame()
{
    return ScreenSource::current()->mainRootFrame();
}

double Coordinates::mainScreenHeight()
{
    return mainRootFrame().size.height;
}

graphics::Point Coordinates::rootToWindowServer(graphics::Point p)
{
    auto main = mainRootFrame();
    return {p.x - main.origin.x, p.y - main.origin.y};
}

graphics::Point Coordinates::windowServerToRoot(graphics::Point p)
{
    auto main = mainRootFrame();
    return {p.x + main.origin.x, p.y + main.origin.y};
}

graphics::Rect Coordinates::rootToWindowServer(const graphics::Rect& r)
{
    return {rootToWindowServer(r.origin), r.size};
}

graphics::Rect Coordinates::windowServerToRoot(const graphics::Rect& r)
{
    return {windowServerToRoot(r.origin), r.size};
}

graphics::Point Coordinates::reflect(graphics::Point p, double mainHeight)
{
    return {p.x, mainHeight - p.y};
}

graphics::Rect Coordinates::reflect(const graphics::Rect& r, double mainHeight)
{
    return graphics::Rect::make(r.origin.x, mainHeight - r.maxY(), r.size.width, r.size.height);
}

graphics::Point Coordinates::rootToGlobal(graphics::Point p)
{
    auto main = mainRootFrame();
    return reflect(graphics::Point {p.x - main.origin.x, p.y - main.origin.y}, main.size.height);
}

graphics::Point Coordinates::globalToRoot(graphics::Point p)
{
    auto main = mainRootFrame();
    auto ws = reflect(p, main.size.height);
    return {ws.x + main.origin.x, ws.y + main.origin.y};
}

graphics::Rect Coordinates::rootToGlobal(const graphics::Rect& r)
{
    auto main = mainRootFrame();
    return reflect(graphics::Rect {{r.origin.x - main.origin.x, r.origin.y - main.origin.y}, r.size},
        main.size.height);
}

graphics::Rect Coordinates::globalToRoot(const graphics::Rect& r)
{
    auto main = mainRootFrame();
    auto ws = reflect(r, main.size.height);
    return {{ws.origin.x + main.origin.x, ws.origin.y + main.origin.y}, ws.size};
}

std::optional<graphics::Point> Coordinates::pointerLocation()
{
    auto source = ScreenSource::current();
    auto root = source->pointerRootLocation();
    if (!root)
        return std::nullopt;
    return rootToGlobal(*root);
}

}
