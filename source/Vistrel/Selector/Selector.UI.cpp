#include "Vistrel/Selector/Selector.UI.hpp"

#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/OwnWindows.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Platform/Display/WindowShape.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <cmath>
#include <mutex>
#include <set>

namespace vistrel {

namespace display = platform::display;
using platform::foundation::NotificationCenter;

namespace {

std::shared_ptr<display::WindowServer> server() { return display::WindowServer::current(); }

}

Secret::MainConnectionIDFunction Secret::MainConnectionID()
{
    return [] { return server()->mainConnection(); };
}

Secret::SetBackgroundEventMaskFunction Secret::SetBackgroundEventMask()
{
    return [](Connection connection, std::uint64_t mask) { return server()->setBackgroundEventMask(connection, mask); };
}

Secret::SetEventCaptureFunction Secret::SetEventCapture()
{
    return [](Connection connection, std::uint32_t options, std::uint64_t mask, std::int64_t mode) {
        return server()->setEventCapture(connection, options, mask, mode);
    };
}

Secret::SetConnectionPropertyFunction Secret::SetConnectionProperty()
{
    return [](Connection connection, Connection target, std::string_view key, bool value) {
        return server()->setConnectionProperty(connection, target, std::string(key), value);
    };
}

Secret::SpaceCreateFunction Secret::SpaceCreate()
{
    return [](Connection connection, std::int64_t options) { return server()->spaceCreate(connection, options); };
}

Secret::SpaceSetAbsoluteLevelFunction Secret::SpaceSetAbsoluteLevel()
{
    return [](Connection connection, SpaceId space, std::int64_t level) { server()->spaceSetAbsoluteLevel(connection, space, level); };
}

Secret::SpacesFunction Secret::ShowSpaces()
{
    return [](Connection connection, const std::vector<SpaceId>& spaces) { server()->showSpaces(connection, spaces); };
}

Secret::SpacesFunction Secret::HideSpaces()
{
    return [](Connection connection, const std::vector<SpaceId>& spaces) { server()->hideSpaces(connection, spaces); };
}

Secret::WindowsSpacesFunction Secret::AddWindowsToSpaces()
{
    return [](Connection connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) {
        server()->addWindowsToSpaces(connection, windows, spaces);
    };
}

Secret::WindowsSpacesFunction Secret::RemoveWindowsFromSpaces()
{
    return [](Connection connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) {
        server()->removeWindowsFromSpaces(connection, windows, spaces);
    };
}

Secret::SpaceDestroyFunction Secret::SpaceDestroy()
{
    return [](Connection connection, SpaceId space) { server()->spaceDestroy(connection, space); };
}

Secret::RestoreCursorFunction Secret::RestoreCursor()
{
    return [] { server()->restoreCursor(); };
}

petrin::Rect ScreenSelectorUI::frame() const
{
    auto w = window();
    return w ? w->frame() : petrin::Rect{};
}

void ScreenSelectorUI::setFrame(const petrin::Rect& frame)
{
    if (auto w = window())
        w->setFrame(frame);
}

std::int64_t ScreenSelectorUI::level() const
{
    auto w = window();
    return w ? w->level() : 0;
}

void ScreenSelectorUI::setLevel(std::int64_t level)
{
    if (auto w = window())
        w->setLevel(level);
}

namespace {

// The one stacking group of the selector's windows. Its window set is assigned
// whole; each assignment tells the window server what left and what joined,
// removals first.
class Space {
public:
    explicit Space(std::optional<Secret::SpaceLevel> level)
    {
        auto connection = Secret::MainConnectionID()();
        id = Secret::SpaceCreate()(connection, 1);
        Secret::SpaceSetAbsoluteLevel()(connection, id, static_cast<std::int64_t>(level.value_or(Secret::SpaceLevel::shieldWindow)));
        Secret::ShowSpaces()(connection, {id});
    }

    ~Space()
    {
        if (terminationToken)
            NotificationCenter::defaultCenter().removeObserver(terminationToken);
        auto connection = Secret::MainConnectionID()();
        setWindows({});
        Secret::HideSpaces()(connection, {id});
        Secret::SpaceDestroy()(connection, id);
    }

    std::set<WindowId> windows() const
    {
        std::lock_guard guard(mutex);
        return members;
    }

    void setWindows(std::set<WindowId> next)
    {
        std::set<WindowId> previous;
        {
            std::lock_guard guard(mutex);
            previous = std::exchange(members, next);
        }
        std::vector<WindowId> removed;
        std::vector<WindowId> added;
        for (auto window : previous) {
            if (!next.contains(window))
                removed.push_back(window);
        }
        for (auto window : next) {
            if (!previous.contains(window))
                added.push_back(window);
        }
        if (removed.empty() && added.empty())
            return;
        auto connection = Secret::MainConnectionID()();
        if (!removed.empty())
            Secret::RemoveWindowsFromSpaces()(connection, removed, {id});
        if (!added.empty())
            Secret::AddWindowsToSpaces()(connection, added, {id});
    }

    Secret::SpaceId id = 0;
    NotificationCenter::Token terminationToken;

private:
    mutable std::mutex mutex;
    std::set<WindowId> members;
};

struct SpaceCell {
    std::mutex mutex;
    std::shared_ptr<Space> space;
};

SpaceCell& spaceCell()
{
    static auto* cell = new SpaceCell;
    return *cell;
}

std::shared_ptr<Space> currentSpace()
{
    auto& cell = spaceCell();
    std::lock_guard guard(cell.mutex);
    return cell.space;
}

// The released space is destroyed outside the cell's lock, by the caller's copy.
std::shared_ptr<Space> exchangeSpace(std::shared_ptr<Space> space)
{
    auto& cell = spaceCell();
    std::lock_guard guard(cell.mutex);
    return std::exchange(cell.space, std::move(space));
}

void postTerminationOnQuit()
{
    static std::once_flag once;
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    std::call_once(once, [application] {
        QObject::connect(application, &QCoreApplication::aboutToQuit, application,
            [] { NotificationCenter::defaultCenter().post(std::string(applicationWillTerminateNotification)); });
    });
}

void storeSpace(const std::shared_ptr<Space>& space)
{
    auto released = exchangeSpace(space);
    released.reset();
    postTerminationOnQuit();
    std::weak_ptr<Space> weak = space;
    space->terminationToken = NotificationCenter::defaultCenter().addObserver(
        std::string(applicationWillTerminateNotification), {}, nullptr, [weak](const auto&) {
            auto& cell = spaceCell();
            std::shared_ptr<Space> released;
            {
                std::lock_guard guard(cell.mutex);
                if (cell.space && cell.space == weak.lock())
                    released = std::exchange(cell.space, nullptr);
            }
        });
}

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}

ScreenSelectorWindow::ScreenSelectorWindow()
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

Qt::WindowFlags ScreenSelectorWindow::additionalWindowFlags() const
{
    // Borderless and never focused come with the style and canBecomeKey.
    return Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint;
}

ScreenSelectorWindow::~ScreenSelectorWindow()
{
    if (auto space = currentSpace(); space && space->windows().contains(m_number))
        orderOut();
    display::OwnWindows::remove(m_number);
}

void ScreenSelectorWindow::release(ScreenSelectorWindow* window)
{
    if (platform::foundation::MainQueue::isMainThread())
        delete window;
    else
        window->deleteLater();
}

void ScreenSelectorWindow::adopt(const std::shared_ptr<ScreenSelectorWindow>& self)
{
    m_self = self;
    setUp(self, geometry(), platform::ui::styleMask::borderless);
    m_number = static_cast<WindowId>(winId());
    watchWindowHandle();
    display::OwnWindows::add(m_number);
}

void ScreenSelectorWindow::takeKeyboardFocus()
{
    auto* handle = windowHandle();
    if (!handle || !isVisible())
        return;
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    handle->requestActivate();
}

void ScreenSelectorWindow::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    if (auto* handle = windowHandle(); handle && !visible)
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    QWidget::setVisible(visible);
    if (visible)
        orderIn();
    else
        orderOut();
    if (wasVisible != visible)
        post(windowDidChangeOcclusionStateNotification);
}

void ScreenSelectorWindow::orderIn()
{
    configure();
    auto space = currentSpace();
    if (!space) {
        space = std::make_shared<Space>(std::nullopt);
        storeSpace(space);
    }
    auto windows = space->windows();
    windows.insert(m_number);
    space->setWindows(std::move(windows));
}

void ScreenSelectorWindow::orderOut()
{
    auto space = currentSpace();
    if (!space)
        return;
    auto windows = space->windows();
    windows.erase(m_number);
    space->setWindows(windows);
    if (windows.empty()) {
        auto released = exchangeSpace(nullptr);
        // `space` and `released` are the last holders; the space ends with them here.
    }
}

void ScreenSelectorWindow::configure()
{
    // Pointer motion without a pressed button reaches the window.
    setMouseTracking(true);
    setIgnoresMouseEvents(false);
    // Without a compositor a translucent window is drawn black over the screen, so
    // the window stays opaque and leaves the selection to its cut-out instead.
}

void ScreenSelectorWindow::setShrinksToFrameWhileIgnoringMouse(bool shrinks)
{
    if (m_shrinksToFrame == shrinks)
        return;
    m_shrinksToFrame = shrinks;
    applyShape();
}

void ScreenSelectorWindow::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouseEvents = ignores;
    applyShape();
}

void ScreenSelectorWindow::setLevel(std::int64_t level)
{
    m_level = level;
    display::WindowServer::current()->setWindowLevel(m_number, level);
}

petrin::Rect ScreenSelectorWindow::frame() const
{
    auto g = geometry();
    return toPetrin(display::Coordinates::rootToGlobal(platform::graphics::Rect::make(g.x(), g.y(), g.width(), g.height())));
}

void ScreenSelectorWindow::setFrame(const petrin::Rect& frame)
{
    auto root = display::Coordinates::globalToRoot(toGraphics(frame));
    const auto x = std::lround(root.origin.x);
    const auto y = std::lround(root.origin.y);
    setGeometry(QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::lround(root.origin.x + root.size.width) - x),
        static_cast<int>(std::lround(root.origin.y + root.size.height) - y)));
}

void ScreenSelectorWindow::setCutOut(std::optional<petrin::Rect> cutOut)
{
    if (m_cutOut == cutOut)
        return;
    m_cutOut = cutOut;
    applyShape();
}

void ScreenSelectorWindow::applyShape()
{
    if (!m_number || !onX11())
        return;
    display::WindowShape shape(m_number);
    const auto g = geometry();
    const auto whole = platform::graphics::Rect::make(0, 0, g.width(), g.height());
    if (m_cutOut) {
        auto hole = display::Coordinates::globalToRoot(toGraphics(*m_cutOut));
        hole.origin.x -= g.x();
        hole.origin.y -= g.y();
        if (m_shrinksToFrame && m_ignoresMouseEvents) {
            auto ring = platform::graphics::Rect::make(hole.origin.x - 1, hole.origin.y - 1, hole.size.width + 2, hole.size.height + 2);
            shape.setBounding(display::WindowShape::subtracting(ring, hole));
        } else {
            shape.setBounding(display::WindowShape::subtracting(whole, hole));
        }
    } else {
        shape.setBounding(std::nullopt);
    }
    if (m_ignoresMouseEvents)
        shape.setInput(std::vector<platform::graphics::Rect>{});
    else
        shape.setInput(std::nullopt);
}

void ScreenSelectorWindow::resizeEvent(QResizeEvent* event)
{
    // Not the platform window's own post, which is synchronous (see post).
    QWidget::resizeEvent(event);
    applyShape();
    post(windowDidResizeNotification);
}

void ScreenSelectorWindow::moveEvent(QMoveEvent* event)
{
    platform::ui::Window::moveEvent(event);
    // The cut-out is global; the window's own coordinates of it moved.
    if (m_cutOut)
        applyShape();
}

void ScreenSelectorWindow::post(std::string_view name)
{
    // Posted from the main loop, not from inside Qt's show or resize handling: an
    // observer that lays the windows out again would otherwise show or resize this
    // window while Qt is still doing so.
    std::weak_ptr<ScreenSelectorWindow> weak = m_self;
    platform::foundation::MainQueue::async([weak, name = std::string(name)] {
        if (auto self = weak.lock())
            NotificationCenter::defaultCenter().post(name, self);
    });
}

}
