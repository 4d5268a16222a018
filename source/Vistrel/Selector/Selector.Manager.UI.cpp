#include "Vistrel/Selector/Selector.Manager.UI.hpp"

#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Platform/Display/WindowLevel.hpp"
#include "Sturdel/Fatal.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"

namespace vistrel {

namespace {

bool contains(const petrin::Rect& outer, const petrin::Rect& inner)
{
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY()
        && inner.maxY() <= outer.maxY();
}

std::optional<petrin::Rect> alignedAround(const petrin::Rect& toolset, const petrin::Rect& area, const petrin::Rect& bound)
{
    // Below, right, left, above (y grows upward, so the "top" of the rectangle
    // helpers is the side on screen below the selection).
    const std::optional<petrin::Rect> candidates[] = {
        toolset.alignedOuterTop(area).centeredHorizontally(area).containedHorizontally(bound),
        toolset.alignedOuterRight(area).centeredVertically(area).containedVertically(bound),
        toolset.alignedOuterLeft(area).centeredVertically(area).containedVertically(bound),
        toolset.alignedOuterBottom(area).centeredHorizontally(area).containedHorizontally(bound),
    };
    for (const auto& candidate : candidates) {
        if (candidate && contains(bound, *candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<petrin::Rect> alignedInside(const petrin::Rect& toolset, const petrin::Rect& area, const petrin::Rect& bound)
{
    auto candidate = toolset.centeredIn(area).containedIn(bound);
    if (candidate && contains(area, *candidate))
        return candidate;
    return std::nullopt;
}

}

// The manager's observers: screen changes, and resizing or occlusion of its
// windows. Each handler holds the bag weakly, the bag holds the manager weakly.
class ScreenSelectorUIManager::Harkline : public std::enable_shared_from_this<Harkline> {
public:
    static std::shared_ptr<Harkline> make(const std::shared_ptr<ScreenSelectorUIManager>& owner)
    {
        auto bag = std::shared_ptr<Harkline>(new Harkline(owner));
        std::weak_ptr<Harkline> weak = bag;
        bag->screen->add(std::string(didChangeVisibleScreenParametersNotification), {}, nullptr, std::function<void()>([weak] {
            if (auto strong = weak.lock())
                strong->handleScreenNotification();
        }));
        auto window = owner->m_toolset->window();
        if (!window)
            sturdel::fatal("The selector's toolset has no window.");
        bag->window->add(std::string(windowDidResizeNotification), window, nullptr, bag->windowHandler());
        return bag;
    }

    void add(const std::shared_ptr<ScreenSelectorWindow>& w)
    {
        window->add({std::string(windowDidChangeOcclusionStateNotification), std::string(windowDidResizeNotification)}, w,
            nullptr, windowHandler());
    }

    void remove(const std::shared_ptr<ScreenSelectorWindow>& w) { window->remove(std::nullopt, w, nullptr); }

    void setActive(bool active)
    {
        screen->setActive(active);
        window->setActive(active);
    }

private:
    explicit Harkline(const std::shared_ptr<ScreenSelectorUIManager>& owner)
        : owner(owner)
        , screen(harkline::NotificationObserver::make())
        , window(harkline::NotificationObserver::make())
    {
    }

    std::function<void()> windowHandler()
    {
        std::weak_ptr<Harkline> weak = weak_from_this();
        return [weak] {
            if (auto strong = weak.lock())
                strong->handleWindowNotification();
        };
    }

    void handleWindowNotification()
    {
        if (auto manager = owner.lock())
            manager->layoutWindows();
    }

    // The platform posts screen changes on its own thread; windows are made and
    // moved only on the main thread, so the whole handling moves there first.
    void handleScreenNotification()
    {
        std::weak_ptr<ScreenSelectorUIManager> weak = owner;
        internal::mainly([weak] {
            if (auto manager = weak.lock()) {
                manager->synchronizeWindows();
                manager->updateAndLayoutWindows();
            }
        });
    }

    std::weak_ptr<ScreenSelectorUIManager> owner;
    std::shared_ptr<harkline::NotificationObserver> screen;
    std::shared_ptr<harkline::NotificationObserver> window;
};

std::shared_ptr<ScreenSelectorUIManager> ScreenSelectorUIManager::make(std::shared_ptr<ScreenSelectorToolsetUI> toolset,
    std::shared_ptr<ScreenSelectorUIManagerFactory> factory)
{
    return std::shared_ptr<ScreenSelectorUIManager>(new ScreenSelectorUIManager(std::move(toolset), std::move(factory)));
}

ScreenSelectorUIManager::ScreenSelectorUIManager(std::shared_ptr<ScreenSelectorToolsetUI> toolset,
    std::shared_ptr<ScreenSelectorUIManagerFactory> factory)
    : m_factory(std::move(factory))
    , m_toolset(toolset ? std::move(toolset) : m_factory->constructToolset())
{
}

ScreenSelectorUIManager::~ScreenSelectorUIManager() = default;

void ScreenSelectorUIManager::setSelector(std::weak_ptr<ScreenSelector> selector)
{
    m_selector = std::move(selector);
    updateWindows();
    updateHarkline();
}

void ScreenSelectorUIManager::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    if (visible) {
        synchronizeWindows();
        updateWindows();
    }
    layoutWindows();
    updateHarkline();
}

void ScreenSelectorUIManager::setLocked(bool locked)
{
    m_isLocked = locked;
    updateAndLayoutWindows();
    updateHarkline();
}

void ScreenSelectorUIManager::setSelection(std::optional<ScreenSelection> selection)
{
    m_selection = std::move(selection);
    updateAndLayoutWindows();
}

void ScreenSelectorUIManager::setMode(std::optional<ScreenSelection::Mode> mode)
{
    m_mode = mode;
    updateAndLayoutWindows();
}

void ScreenSelectorUIManager::updateHarkline()
{
    if (!m_harkline)
        m_harkline = Harkline::make(shared_from_this());
    m_harkline->setActive(m_isVisible);
}

void ScreenSelectorUIManager::synchronizeWindows()
{
    if (!m_harkline)
        m_harkline = Harkline::make(shared_from_this());
    std::vector<std::shared_ptr<ScreenSelectorShieldUI>> pool;
    for (auto& entry : m_shields)
        pool.push_back(entry.second);
    Shields shields;
    for (auto& screen : Screen::screens()) {
        std::shared_ptr<ScreenSelectorShieldUI> shield;
        if (pool.empty()) {
            shield = m_factory->constructShield();
            auto window = shield->window();
            if (!window)
                sturdel::fatal("A selector shield has no window.");
            m_harkline->add(window);
        } else {
            shield = pool.back();
            pool.pop_back();
        }
        shields.emplace_back(screen, std::move(shield));
    }
    // The new set is in place before a surplus shield hides: hiding posts a window
    // notification at once, and a layout it causes must not show the old set again.
    m_shields = std::move(shields);
    for (auto& shield : pool) {
        shield->setVisible(false);
        auto window = shield->window();
        if (!window)
            sturdel::fatal("A selector shield has no window.");
        m_harkline->remove(window);
    }
}

void ScreenSelectorUIManager::updateWindows()
{
    std::weak_ptr<ScreenSelectorUIManager> weak = weak_from_this();
    internal::mainly([weak] {
        if (auto strong = weak.lock())
            strong->updateWindowsNow();
    });
}

void ScreenSelectorUIManager::layoutWindows()
{
    std::weak_ptr<ScreenSelectorUIManager> weak = weak_from_this();
    internal::mainly([weak] {
        if (auto strong = weak.lock())
            strong->layoutWindowsNow();
    });
}

void ScreenSelectorUIManager::updateAndLayoutWindows()
{
    std::weak_ptr<ScreenSelectorUIManager> weak = weak_from_this();
    internal::mainly([weak] {
        if (auto strong = weak.lock()) {
            strong->updateWindowsNow();
            strong->layoutWindowsNow();
        }
    });
}

void ScreenSelectorUIManager::updateWindowsNow()
{
    const bool adjustable = !m_isLocked && m_mode == ScreenSelection::Mode::area;
    // In window mode the shield stays whole while the user picks: a click on the
    // chosen window must land on the shield to record it. Once locked, the hole lets
    // the window show through while it is recorded.
    const bool cuts = m_mode == ScreenSelection::Mode::area || m_isLocked;
    const auto cutOut = m_selection && cuts ? m_selection->frame().global() : std::nullopt;
    for (auto& [screen, shield] : m_shields) {
        shield->setSelection(m_selection);
        shield->setAdjustable(adjustable);
        if (auto window = shield->window()) {
            window->setIgnoresMouseEvents(m_isLocked);
            window->setCutOut(cutOut);
        }
    }
    m_toolset->setMode(m_mode);
    m_toolset->setSelection(m_selection);
}

void ScreenSelectorUIManager::layoutWindowsNow()
{
    const auto base = platform::display::windowLevel(platform::display::WindowLevelKey::assistiveTechHigh);
    const std::int64_t shieldLevel = std::int64_t(base) + 1;
    const std::int64_t toolsetLevel = std::int64_t(base) + 2;
    for (auto& [screen, shield] : m_shields) {
        shield->setVisible(m_isVisible);
        if (shield->isVisible()) {
            shield->setLevel(shieldLevel);
            shield->setFrame(Screen::frame(screen));
            // Showing a selector window opens it to the pointer; a locked selector's
            // shields must stay closed to it, also when they were shown just now.
            if (auto window = shield->window())
                window->setIgnoresMouseEvents(m_isLocked);
        }
    }
    m_toolset->setVisible(m_isVisible);
    if (!m_toolset->isVisible())
        return;
    ScreenPtr target = m_selection ? m_selection->screen() : nullptr;
    if (!m_selection)
        target = Screen::containing(Screen::mouseLocation());
    if (!target)
        target = Screen::main();
    if (!target) {
        m_toolset->setVisible(false);
        return;
    }
    const auto area = m_selection ? m_selection->frame().global() : std::nullopt;
    auto frame = toolsetFrame(m_toolset->frame(), Screen::frame(target), area, m_isLocked, m_mode);
    if (!frame) {
        m_toolset->setVisible(false);
        return;
    }
    m_toolset->setLevel(toolsetLevel);
    m_toolset->setFrame(*frame);
}

std::optional<petrin::Rect> ScreenSelectorUIManager::toolsetFrame(const petrin::Rect& toolset, const petrin::Rect& screen,
    const std::optional<petrin::Rect>& selection, bool isLocked, std::optional<ScreenSelection::Mode> mode)
{
    std::optional<petrin::Rect> result;
    if (!selection) {
        if (!isLocked)
            result = toolset.centeredIn(screen);
    } else {
        const auto area = selection->insetBy(-toolsetMargin, -toolsetMargin);
        if (isLocked)
            result = alignedAround(toolset, area, screen);
        else if (mode == ScreenSelection::Mode::area) {
            result = alignedAround(toolset, area, screen);
            if (!result)
                result = alignedInside(toolset, area, screen);
        } else if (mode == ScreenSelection::Mode::window)
            result = alignedInside(toolset, area, screen);
    }
    if (!result)
        return std::nullopt;
    return petrin::round(*result);
}

}
