#include "Platform/Display/Screen.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <utility>

namespace platform::display {

std::shared_ptr<ScreenSource> makeX11ScreenSource();

ScreenId screenIdForName(std::string_view name)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

std::string Screen::name() const
{
    std::lock_guard guard(m_mutex);
    return m_geometry.name;
}

graphics::Rect Screen::frame() const
{
    std::lock_guard guard(m_mutex);
    return m_frame;
}

graphics::Rect Screen::rootFrame() const
{
    std::lock_guard guard(m_mutex);
    return m_geometry.rootFrame;
}

double Screen::backingScaleFactor() const
{
    std::lock_guard guard(m_mutex);
    return m_geometry.backingScaleFactor;
}

std::optional<double> Screen::refreshRate() const
{
    std::lock_guard guard(m_mutex);
    return m_geometry.refreshRate;
}

bool Screen::isPrimary() const
{
    std::lock_guard guard(m_mutex);
    return m_geometry.isPrimary;
}

namespace {

// Never destroyed: a queue thread may still ask for the screens while the
// process exits.
std::mutex& currentMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<ScreenSource>& installed()
{
    static auto* source = new std::shared_ptr<ScreenSource>;
    return *source;
}

}

std::shared_ptr<ScreenSource> ScreenSource::current()
{
    std::lock_guard guard(currentMutex());
    auto& source = installed();
    if (!source)
        source = makeX11ScreenSource();
    return source;
}

void ScreenSource::setCurrent(std::shared_ptr<ScreenSource> source)
{
    std::shared_ptr<ScreenSource> old;
    {
        std::lock_guard guard(currentMutex());
        old = std::exchange(installed(), std::move(source));
    }
}

ScreenSource::ScreenList ScreenSource::screens() const
{
    return *screenList();
}

std::shared_ptr<const ScreenSource::ScreenList> ScreenSource::screenList() const
{
    std::lock_guard guard(m_mutex);
    return m_screens;
}

std::shared_ptr<Screen> ScreenSource::mainScreen() const
{
    std::lock_guard guard(m_mutex);
    for (const auto& screen : *m_screens) {
        if (screen->isPrimary())
            return screen;
    }
    return m_screens->empty() ? nullptr : m_screens->front();
}

graphics::Rect ScreenSource::mainRootFrame() const
{
    std::lock_guard guard(m_mutex);
    return m_mainRootFrame;
}

bool ScreenSource::publish(const std::vector<ScreenGeometry>& geometries)
{
    std::lock_guard guard(m_mutex);
    const ScreenGeometry* main = nullptr;
    for (const auto& geometry : geometries) {
        if (geometry.isPrimary) {
            main = &geometry;
            break;
        }
    }
    if (!main && !geometries.empty())
        main = &geometries.front();
    auto mainRoot = main ? main->rootFrame : graphics::Rect {};

    const auto& known = *m_screens;
    bool changed = geometries.size() != known.size() || !(mainRoot == m_mainRootFrame);
    std::vector<std::shared_ptr<Screen>> screens;
    screens.reserve(geometries.size());
    for (std::size_t index = 0; index < geometries.size(); ++index) {
        const auto& geometry = geometries[index];
        auto found = std::find_if(known.begin(), known.end(),
            [&](const auto& screen) { return screen->id() == geometry.id; });
        std::shared_ptr<Screen> screen = found != known.end() ? *found : std::shared_ptr<Screen>(new Screen(geometry.id));
        if (index >= known.size() || known[index] != screen)
            changed = true;
        // Global space: origin at the main screen's bottom-left, y up.
        const auto& root = geometry.rootFrame;
        graphics::Rect frame = graphics::Rect::make(root.origin.x - mainRoot.origin.x,
            mainRoot.origin.y + mainRoot.size.height - (root.origin.y + root.size.height), root.size.width,
            root.size.height);
        std::lock_guard screenGuard(screen->m_mutex);
        if (!(screen->m_geometry == geometry) || !(screen->m_frame == frame))
            changed = true;
        screen->m_geometry = geometry;
        screen->m_frame = frame;
        screens.push_back(std::move(screen));
    }
    m_screens = std::make_shared<const ScreenList>(std::move(screens));
    m_mainRootFrame = mainRoot;
    return changed;
}

void ScreenSource::postChange()
{
    foundation::NotificationCenter::defaultCenter().post(std::string(screenParametersDidChangeNotification));
}

std::shared_ptr<FakeScreenSource> FakeScreenSource::make(const std::vector<Monitor>& monitors)
{
    std::shared_ptr<FakeScreenSource> source(new FakeScreenSource);
    source->setMonitors(monitors, false);
    return source;
}

void FakeScreenSource::setMonitors(const std::vector<Monitor>& monitors, bool notify)
{
    // Global frames are given; the root space puts the main screen's top-left at 0.
    const Monitor* main = nullptr;
    for (const auto& monitor : monitors) {
        if (monitor.isPrimary) {
            main = &monitor;
            break;
        }
    }
    if (!main && !monitors.empty())
        main = &monitors.front();
    double mainHeight = main ? main->frame.size.height : 0;
    std::vector<ScreenGeometry> geometries;
    for (const auto& monitor : monitors) {
        ScreenGeometry geometry;
        geometry.id = screenIdForName(monitor.name);
        geometry.name = monitor.name;
        geometry.rootFrame = graphics::Rect::make(monitor.frame.origin.x,
            mainHeight - monitor.frame.origin.y - monitor.frame.size.height, monitor.frame.size.width,
            monitor.frame.size.height);
        geometry.backingScaleFactor = monitor.backingScaleFactor;
        geometry.refreshRate = monitor.refreshRate;
        geometry.isPrimary = monitor.isPrimary;
        geometries.push_back(std::move(geometry));
    }
    publish(geometries);
    if (notify)
        postChange();
}

void FakeScreenSource::setPointerLocation(std::optional<graphics::Point> location)
{
    std::optional<graphics::Point> root;
    if (location) {
        auto main = mainRootFrame();
        root = graphics::Point { location->x + main.origin.x, main.origin.y + main.size.height - location->y };
    }
    std::lock_guard guard(m_pointerMutex);
    m_pointer = root;
}

std::optional<graphics::Point> FakeScreenSource::pointerRootLocation() const
{
    std::lock_guard guard(m_pointerMutex);
    return m_pointer;
}

}
