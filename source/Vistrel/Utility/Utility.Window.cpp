#include "Vistrel/Utility/Utility.Window.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/OwnWindows.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include <algorithm>
#include <filesystem>
#include <string>

namespace vistrel {

using namespace platform::display;

namespace {

bool isRunningProcess(std::int64_t pid)
{
    std::error_code error;
    return pid > 0 && std::filesystem::exists("/proc/" + std::to_string(pid), error);
}

// The platform's point-in-rectangle test: minimum edges inside, maximum edges outside.
bool contains(const platform::graphics::Rect& r, petrin::Point p)
{
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}

std::vector<ScreenWindow> ScreenWindowUtility::windows(std::optional<WindowId> relativeTo,
    std::optional<std::int32_t> ownedBy, std::optional<std::int64_t> at, std::optional<WindowListOptions> with)
{
    auto descriptions
        = WindowList::descriptions(with.value_or(WindowListOption::onScreenOnly), relativeTo.value_or(0));
    std::vector<ScreenWindow> result;
    for (const auto& d : descriptions) {
        if (at && d.layer != at)
            continue;
        if (ownedBy && d.ownerPid != std::int64_t(*ownedBy))
            continue;
        result.push_back(ScreenWindow::make(d));
    }
    return result;
}

std::vector<ScreenWindow> ScreenWindowUtility::windows(std::optional<WindowId> relativeTo,
    std::optional<std::int32_t> ownedBy, WindowLevelKey at, std::optional<WindowListOptions> with)
{
    return windows(relativeTo, ownedBy, std::int64_t(windowLevel(at)), with);
}

std::optional<ScreenWindow> ScreenWindowUtility::window(WindowId id)
{
    auto found = window(std::vector<WindowId> {id});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<ScreenWindow> ScreenWindowUtility::window(const std::vector<WindowId>& ids)
{
    std::vector<ScreenWindow> result;
    for (const auto& d : WindowList::descriptionsOf(ids))
        result.push_back(ScreenWindow::make(d));
    return result;
}

std::optional<petrin::Rect> ScreenWindowUtility::frame(WindowId id)
{
    auto bounds = WindowList::boundsOf(id);
    if (!bounds)
        return std::nullopt;
    return ScreenUtility::normalize(toPetrin(*bounds));
}

std::optional<ScreenWindow> ScreenWindowUtility::desktopWindow(const ScreenPtr& screen)
{
    auto target = screen ? screen : Screen::main();
    if (!target)
        return std::nullopt;
    auto frame = toGraphics(ScreenUtility::normalize(Screen::frame(target)));
    for (const auto& d : WindowList::descriptions(WindowListOption::onScreenOnly)) {
        if (d.layer != WindowLevel::desktop)
            continue;
        if (!(d.bounds == frame))
            continue;
        return ScreenWindow::make(d);
    }
    return std::nullopt;
}

std::optional<ScreenWindow> ScreenWindowUtility::cursorWindow(std::optional<bool>)
{
    // X draws the cursor in no window, so there is none to look for: the capture
    // asks on every frame, and a listing of all windows each time cost it a round
    // trip to the server per window.
    return std::nullopt;
}

std::optional<ScreenWindow> ScreenWindowUtility::topmostWindow(petrin::Point point)
{
    auto wsPoint = ScreenUtility::normalize(point);
    auto rootPoint = Coordinates::windowServerToRoot(toGraphics(wsPoint));
    constexpr auto options = WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements;
    auto passes = [&](const WindowDescription& d) {
        if (!d.ownerPid || !d.layer)
            return false;
        if (OwnWindows::contains(d.id))
            return false;
        auto layer = *d.layer;
        if (layer < WindowLevel::normal || layer > WindowLevel::assistiveTechHigh)
            return false;
        if (layer == WindowLevel::dock || layer == WindowLevel::mainMenu || layer == WindowLevel::status
            || layer == WindowLevel::cursor)
            return false;
        if (!contains(d.bounds, wsPoint))
            return false;
        if (!isRunningProcess(*d.ownerPid))
            return false;
        auto alpha = WindowList::alphaAt(d.id, rootPoint.x, rootPoint.y);
        return alpha && *alpha >= 0.05;
    };
    // Only windows at the point are described: the front one alone first, as it is
    // nearly always the answer, then the others behind it together.
    auto candidates = WindowList::windowsAt(toGraphics(wsPoint), options);
    std::size_t described = 0;
    for (std::size_t batch : {std::size_t(1), candidates.size()}) {
        if (described >= candidates.size())
            break;
        auto end = candidates.begin() + std::ptrdiff_t(std::min(candidates.size(), described + batch));
        std::vector<WindowId> ids(candidates.begin() + std::ptrdiff_t(described), end);
        described += ids.size();
        for (const auto& d : WindowList::descriptionsOf(ids, options)) {
            if (passes(d))
                return ScreenWindow::make(d);
        }
    }
    return std::nullopt;
}

std::optional<WindowId> ScreenWindowUtility::topmostWindow(const std::vector<WindowId>& candidates)
{
    auto order = WindowList::stackingOrder();
    std::optional<WindowId> winner;
    std::size_t best = order.size();
    for (auto candidate : candidates) {
        if (!OwnWindows::contains(candidate))
            continue;
        auto position = std::size_t(std::find(order.begin(), order.end(), candidate) - order.begin());
        if (position < best) {
            best = position;
            winner = candidate;
        }
    }
    return winner;
}

}
