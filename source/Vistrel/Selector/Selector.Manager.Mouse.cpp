// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"

#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/CurrentInput.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/UI/CursorImages.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"
#include "Vistrel/Vistrel.hpp"

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace vistrel {

using Attribute = ScreenSelectorMouseManager::SelectionAttribute;

namespace {

bool contains(const petrin::Rect& r, petrin::Point p)
{
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

constexpr double band = 8;

}

petrin::Point ScreenSelectorMouseManager::handlePoint(const petrin::Rect& r, SelectionAttribute attribute)
{
    // The rectangle helpers put the top at the minimum y; handles are named as seen.
    switch (attribute) {
    case Attribute::topLeft:
        return r.bottomLeft();
    case Attribute::topRight:
        return r.bottomRight();
    case Attribute::bottomLeft:
        return r.topLeft();
    case Attribute::bottomRight:
        return r.topRight();
    case Attribute::left:
        return r.centerLeft();
    case Attribute::right:
        return r.centerRight();
    case Attribute::top:
        return r.centerBottom();
    case Attribute::bottom:
        return r.centerTop();
    case Attribute::origin:
        return r.center();
    }
    return r.center();
}

std::optional<double> ScreenSelectorMouseManager::distance(petrin::Point from, petrin::Point to, double limit)
{
    const auto box = petrin::Rect::make(to.x - limit, to.y - limit, 2 * limit, 2 * limit);
    if (!contains(box, from))
        return std::nullopt;
    const double d = std::hypot(to.x - from.x, to.y - from.y);
    return d <= limit ? std::optional(d) : std::nullopt;
}

std::optional<double> ScreenSelectorMouseManager::distance(petrin::Point from, const Segment& segment, double limit)
{
    const auto& [a, b] = segment;
    if (a == b)
        return std::nullopt;
    std::optional<double> d;
    if (a.x == b.x && from.y >= std::min(a.y, b.y) && from.y <= std::max(a.y, b.y))
        d = std::abs(a.x - from.x);
    else if (a.y == b.y && from.x >= std::min(a.x, b.x) && from.x <= std::max(a.x, b.x))
        d = std::abs(a.y - from.y);
    if (d && *d <= limit)
        return d;
    return std::nullopt;
}

std::optional<Attribute> ScreenSelectorMouseManager::attribute(const petrin::Rect& r, petrin::Point p)
{
    if (!contains(r.insetBy(-band, -band), p))
        return std::nullopt;
    if (r.width() > 2 * band && r.height() > 2 * band && contains(r.insetBy(band, band), p))
        return Attribute::origin;

    std::optional<Attribute> best;
    double limit = band;
    for (auto handle : {Attribute::topLeft, Attribute::topRight, Attribute::bottomLeft, Attribute::bottomRight, Attribute::left,
             Attribute::right, Attribute::top, Attribute::bottom}) {
        if (auto d = distance(p, handlePoint(r, handle), limit)) {
            if (petrin::round(*d) == 0)
                return handle;
            best = handle;
            limit = *d;
        }
    }
    if (best)
        return best;

    const std::pair<Attribute, Segment> edges[] = {
        {Attribute::left, {{r.minX(), r.maxY()}, {r.minX(), r.minY()}}},
        {Attribute::right, {{r.maxX(), r.maxY()}, {r.maxX(), r.minY()}}},
        {Attribute::top, {{r.minX(), r.maxY()}, {r.maxX(), r.maxY()}}},
        {Attribute::bottom, {{r.minX(), r.minY()}, {r.maxX(), r.minY()}}},
    };
    for (const auto& [edge, segment] : edges) {
        if (auto d = distance(p, segment, limit)) {
            if (petrin::round(*d) == 0)
                return edge;
            best = edge;
            limit = *d;
        }
    }
    return best;
}

namespace {

QCursor centred(std::string_view name)
{
    auto image = SelectorCursors::image(name);
    return QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
}

}

QImage SelectorCursors::image(std::string_view name)
{
    return platform::ui::cursorImage(name);
}

QCursor SelectorCursors::topLeftBottomRightArrow() { return centred("Cursor.Arrow.TopLeftBottomRight"); }
QCursor SelectorCursors::topRightBottomLeftArrow() { return centred("Cursor.Arrow.TopRightBottomLeft"); }
QCursor SelectorCursors::topBottomArrow() { return centred("Cursor.Arrow.TopBottom"); }
QCursor SelectorCursors::leftRightArrow() { return centred("Cursor.Arrow.LeftRight"); }
QCursor SelectorCursors::crosshair() { return QCursor(QPixmap::fromImage(image("Cursor.Crosshair")), 11, 11); }
QCursor SelectorCursors::camera() { return QCursor(QPixmap::fromImage(image("Cursor.Camera")), 14, 14); }

namespace {

struct Cursors {
    QCursor topLeftBottomRight = SelectorCursors::topLeftBottomRightArrow();
    QCursor topRightBottomLeft = SelectorCursors::topRightBottomLeftArrow();
    QCursor topBottom = SelectorCursors::topBottomArrow();
    QCursor leftRight = SelectorCursors::leftRightArrow();
    QCursor crosshair = SelectorCursors::crosshair();
    QCursor camera = SelectorCursors::camera();
    QCursor openHand = QCursor(Qt::OpenHandCursor);
};

// Made once, by whichever thread asks first; kept for the whole run.
const Cursors& cursors()
{
    static const auto* instance = new Cursors;
    return *instance;
}

}

const QCursor& ScreenSelectorMouseManager::cursor(SelectionAttribute attribute)
{
    const auto& c = cursors();
    switch (attribute) {
    case Attribute::origin:
        return c.openHand;
    case Attribute::topLeft:
    case Attribute::bottomRight:
        return c.topLeftBottomRight;
    case Attribute::topRight:
    case Attribute::bottomLeft:
        return c.topRightBottomLeft;
    case Attribute::left:
    case Attribute::right:
        return c.leftRight;
    case Attribute::top:
    case Attribute::bottom:
        return c.topBottom;
    }
    return c.openHand;
}

const QCursor& ScreenSelectorMouseManager::cursor(ScreenSelection::Mode mode)
{
    return mode == ScreenSelection::Mode::window ? cursors().camera : cursors().crosshair;
}

// The manager

petrin::Point ScreenSelectorMouseManager::anchorPoint(const petrin::Rect& r, SelectionAttribute attribute)
{
    switch (attribute) {
    case Attribute::origin:
    case Attribute::bottomLeft:
        return {r.minX(), r.minY()};
    case Attribute::topLeft:
        return {r.minX(), r.maxY()};
    case Attribute::topRight:
        return {r.maxX(), r.maxY()};
    case Attribute::bottomRight:
        return {r.maxX(), r.minY()};
    case Attribute::left:
        return {r.minX(), r.midY()};
    case Attribute::right:
        return {r.maxX(), r.midY()};
    case Attribute::top:
        return {r.midX(), r.maxY()};
    case Attribute::bottom:
        return {r.midX(), r.minY()};
    }
    return r.origin;
}

petrin::Rect ScreenSelectorMouseManager::dragged(const petrin::Rect& r, SelectionAttribute attribute, std::optional<petrin::Point> offset,
    petrin::Point pointer)
{
    // Whole points: x toward minus infinity, y toward plus infinity.
    const petrin::Point o = offset ? petrin::Point {std::floor(offset->x), std::ceil(offset->y)} : petrin::Point {0, 0};
    const double px = pointer.x - o.x;
    const double py = pointer.y - o.y;
    double left = r.minX(), right = r.maxX(), bottom = r.minY(), top = r.maxY();
    auto movesLeft = [&] { left = std::floor(std::min(px, r.maxX() - 1)); };
    auto movesRight = [&] { right = std::floor(std::max(px, r.minX() + 1)); };
    auto movesTop = [&] { top = std::ceil(std::max(py, r.minY() + 1)); };
    auto movesBottom = [&] { bottom = std::ceil(std::min(py, r.maxY() - 1)); };
    switch (attribute) {
    case Attribute::origin:
        return petrin::Rect::make(std::floor(px), std::ceil(py), r.width(), r.height());
    case Attribute::topLeft:
        movesLeft();
        movesTop();
        break;
    case Attribute::topRight:
        movesRight();
        movesTop();
        break;
    case Attribute::bottomLeft:
        movesLeft();
        movesBottom();
        break;
    case Attribute::bottomRight:
        movesRight();
        movesBottom();
        break;
    case Attribute::left:
        movesLeft();
        break;
    case Attribute::right:
        movesRight();
        break;
    case Attribute::top:
        movesTop();
        break;
    case Attribute::bottom:
        movesBottom();
        break;
    }
    return petrin::Rect::make(left, bottom, right - left, top - bottom);
}

petrin::Rect ScreenSelectorMouseManager::drawn(petrin::Point start, petrin::Point pointer)
{
    const petrin::Point s {std::floor(start.x), std::ceil(start.y)};
    const petrin::Point m {std::floor(pointer.x), std::ceil(pointer.y)};
    auto n = petrin::Rect::make(std::min(s.x, m.x), std::min(s.y, m.y), std::abs(m.x - s.x), std::abs(m.y - s.y));
    n.size.width = std::max(n.size.width, 1.0);
    n.size.height = std::max(n.size.height, 1.0);
    return n;
}

ScreenPtr ScreenSelectorMouseManager::screenFor(const petrin::Rect& area, petrin::Point pointer)
{
    ScreenPtr first;
    for (auto& screen : Screen::screens()) {
        const auto frame = Screen::frame(screen);
        const auto overlap = frame.intersection(area);
        if (overlap.isNull() || overlap.width() <= 0 || overlap.height() <= 0)
            continue;
        if (contains(frame, pointer))
            return screen;
        if (!first)
            first = screen;
    }
    return first;
}

namespace {

std::shared_ptr<ScreenSelectorMouseManager> locked(const std::weak_ptr<ScreenSelectorMouseManager>& weak) { return weak.lock(); }

// Our window at a global point, when it is a shield.
bool isShieldAt(petrin::Point point)
{
    auto id = platform::display::ownWindowAt(platform::display::Coordinates::globalToRoot(toGraphics(point)));
    if (!id)
        return false;
    return dynamic_cast<ScreenSelectorShieldUIWindow*>(QWidget::find(static_cast<WId>(*id))) != nullptr;
}

template <class Apply>
void forEachShield(Apply&& apply)
{
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<ScreenSelectorShieldUIWindow*>(widget))
            apply(*widget);
    }
}

std::string selectionText(const std::optional<ScreenSelection>& selection) { return selection ? selection->description() : std::string(); }

}

std::shared_ptr<ScreenSelectorMouseManager> ScreenSelectorMouseManager::make(std::shared_ptr<ScreenRecordingSessionManager> sessions)
{
    auto manager = std::shared_ptr<ScreenSelectorMouseManager>(new ScreenSelectorMouseManager(std::move(sessions)));
    std::weak_ptr<ScreenSelectorMouseManager> weak = manager;
    auto on = [weak](void (ScreenSelectorMouseManager::*handler)()) {
        return std::function<void()>([weak, handler] {
            if (auto self = locked(weak))
                ((*self).*handler)();
        });
    };
    manager->m_applicationAndWindowObserver->add(
        {"NSApplicationDidBecomeActiveNotification", "NSApplicationDidUnhideNotification", "NSWindowDidBecomeKeyNotification",
            "NSWindowDidBecomeMainNotification", std::string(windowDidChangeOcclusionStateNotification), "NSWindowDidChangeScreenNotification",
            "NSWindowDidMoveNotification", std::string(windowDidResizeNotification)},
        {}, nullptr, on(&ScreenSelectorMouseManager::synchronizeCursor));
    // Forwarding on: the events go on to their windows as usual.
    using platform::display::Event;
    auto local = [weak](void (ScreenSelectorMouseManager::*handler)()) {
        return harkline::EventObserver::LocalHandler([weak, handler](const Event& event) -> std::optional<Event> {
            if (auto self = locked(weak); self && self->isNew(Path::local, event))
                ((*self).*handler)();
            return event;
        });
    };
    auto global = [weak](void (ScreenSelectorMouseManager::*handler)()) {
        return harkline::EventObserver::GlobalHandler([weak, handler](const Event& event) {
            if (auto self = locked(weak); self && self->isNew(Path::global, event))
                ((*self).*handler)();
        });
    };
    auto both = [&](harkline::EventObserver& observer, platform::display::EventMask mask, void (ScreenSelectorMouseManager::*handler)()) {
        observer.add(mask, local(handler), global(handler));
    };
    namespace Masks = platform::display::EventMasks;
    both(*manager->m_mouseMoveObserver, Masks::mouseMoved, &ScreenSelectorMouseManager::handleMouseMove);
    both(*manager->m_mouseDownObserver, Masks::leftMouseDown, &ScreenSelectorMouseManager::handleMouseDown);
    both(*manager->m_mouseDragAndUpObserver, Masks::leftMouseDragged, &ScreenSelectorMouseManager::handleMouseDrag);
    both(*manager->m_mouseDragAndUpObserver, Masks::leftMouseUp, &ScreenSelectorMouseManager::handleMouseUp);
    return manager;
}

ScreenSelectorMouseManager::ScreenSelectorMouseManager(std::shared_ptr<ScreenRecordingSessionManager> sessions)
    : m_applicationAndWindowObserver(harkline::NotificationObserver::make())
    , m_mouseMoveObserver(harkline::EventObserver::make())
    , m_mouseDownObserver(harkline::EventObserver::make())
    , m_mouseDragAndUpObserver(harkline::EventObserver::make())
    , m_sessions(std::move(sessions))
    , m_twins(std::make_unique<Twins>())
{
}

ScreenSelectorMouseManager::~ScreenSelectorMouseManager() = default;

// While the selector holds the pointer, an event over our windows reaches the local
// monitor through Qt and the global one as an XInput2 raw event, which no grab
// stops; both copies carry the server's time. Each copy cancels its twin from the
// other path, so a click records once and a press starts one gesture. Events that
// only one path sees (outside our windows, or motion Qt compressed) are kept for a
// while and then forgotten.
struct ScreenSelectorMouseManager::Twins {
    struct Seen {
        Path path;
        platform::display::EventType type;
        double timestamp;
    };
    static constexpr std::size_t kept = 64;
    std::deque<Seen> seen;
};

bool ScreenSelectorMouseManager::isNew(Path path, const platform::display::Event& event)
{
    auto& seen = m_twins->seen;
    auto twin = std::find_if(seen.begin(), seen.end(), [&](const Twins::Seen& s) {
        return s.path != path && s.type == event.type && s.timestamp == event.timestamp;
    });
    if (twin != seen.end()) {
        seen.erase(twin);
        return false;
    }
    seen.push_back({path, event.type, event.timestamp});
    if (seen.size() > Twins::kept)
        seen.pop_front();
    return true;
}

void ScreenSelectorMouseManager::setSelector(std::weak_ptr<ScreenSelector> selector)
{
    const bool same = selector.lock() == m_selector.lock();
    m_selector = std::move(selector);
    if (!same)
        synchronizeCursor();
}

void ScreenSelectorMouseManager::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    m_applicationAndWindowObserver->setActive(enabled);
    m_mouseMoveObserver->setActive(enabled);
    m_mouseDownObserver->setActive(enabled);
    synchronizeCursor();
    if (m_isSelectingArea)
        stopSelectingArea();
    if (!enabled)
        restoreCursor();
}

void ScreenSelectorMouseManager::setMode(std::optional<ScreenSelection::Mode> mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    stopSelectingArea();
    synchronizeCursor();
}

void ScreenSelectorMouseManager::setSelection(std::optional<ScreenSelection> selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    if (auto selector = this->selector())
        selector->setSelection(std::move(selection));
    synchronizeCursor();
}

void ScreenSelectorMouseManager::handleMouseMove()
{
    const auto p = Screen::mouseLocation();
    if (m_mode == ScreenSelection::Mode::window && isShieldAt(p)) {
        std::optional<ScreenSelection> next;
        if (auto screen = Screen::containing(p)) {
            if (auto window = ScreenWindowUtility::topmostWindow(p))
                next = ScreenSelection::withWindow(*window, screen);
        }
        setSelection(next);
    }
    synchronizeCursor();
}

void ScreenSelectorMouseManager::handleMouseDown()
{
    if (!isShieldAt(Screen::mouseLocation()))
        return;
    if (m_mode != ScreenSelection::Mode::window) {
        startSelectingArea();
        return;
    }
    auto sessions = m_sessions ? m_sessions : ScreenRecordingSessionManager::defaultInstance();
    if (auto session = sessions->selectingSession())
        session->record();
}

void ScreenSelectorMouseManager::startSelectingArea()
{
    if (m_isSelectingArea)
        return;
    const auto p = Screen::mouseLocation();
    std::optional<SelectionAttribute> attribute;
    std::optional<petrin::Point> offset;
    if (m_mode == ScreenSelection::Mode::area && m_selection) {
        if (auto r = m_selection->frame().global()) {
            attribute = ScreenSelectorMouseManager::attribute(*r, p);
            if (attribute)
                offset = p - anchorPoint(*r, *attribute);
        }
    }
    logEvent([&] {
        if (!m_selection)
            return std::string("Started making new selection.");
        if (!attribute)
            return "Started making new selection: " + selectionText(m_selection) + ".";
        return std::string("Started ") + (*attribute == Attribute::origin ? "moving" : "resizing") + " selection: " + selectionText(m_selection)
            + ".";
    });
    m_mouseDragAndUpObserver->setActive(true);
    m_mouseDownLocation = p;
    m_mouseDownAttribute = attribute;
    m_mouseDownOffset = offset;
    m_isSelectingArea = true;
    synchronizeCursor();
}

void ScreenSelectorMouseManager::handleMouseDrag()
{
    if (!m_isEnabled)
        return;
    const auto m = Screen::mouseLocation();
    std::optional<petrin::Rect> n;
    const auto r = m_selection ? m_selection->frame().global() : std::nullopt;
    if (m_mouseDownAttribute && r)
        n = dragged(*r, *m_mouseDownAttribute, m_mouseDownOffset, m);
    else if (m_mouseDownLocation)
        n = drawn(*m_mouseDownLocation, m);
    if (!n)
        return;
    auto screen = screenFor(*n, m);
    if (!screen)
        return;
    setSelection(ScreenSelection::withGlobal(*n, screen));
}

void ScreenSelectorMouseManager::handleMouseUp()
{
    if (m_isEnabled)
        stopSelectingArea();
}

void ScreenSelectorMouseManager::stopSelectingArea()
{
    if (!m_isSelectingArea)
        return;
    if (m_selection) {
        logEvent([&] {
            if (!m_mouseDownAttribute)
                return "Finished making new selection: " + selectionText(m_selection) + ".";
            return std::string("Finished ") + (*m_mouseDownAttribute == Attribute::origin ? "moving" : "resizing")
                + " selection: " + selectionText(m_selection) + ".";
        });
    }
    m_mouseDragAndUpObserver->setActive(false);
    m_mouseDownLocation.reset();
    m_mouseDownAttribute.reset();
    m_mouseDownOffset.reset();
    m_isSelectingArea = false;
    synchronizeCursor();
}

void ScreenSelectorMouseManager::synchronizeCursor()
{
    std::weak_ptr<ScreenSelectorMouseManager> weak = weak_from_this();
    internal::mainly([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (!self->m_isEnabled) {
            forEachShield([](QWidget& shield) { shield.unsetCursor(); });
            return;
        }
        // Over the shields the selector decides the cursor; the toolset's own widgets
        // decide theirs.
        const QCursor* cursor = nullptr;
        if (self->m_mode == ScreenSelection::Mode::area) {
            auto handle = self->m_mouseDownAttribute;
            if (!handle && self->m_selection) {
                if (auto r = self->m_selection->frame().global())
                    handle = attribute(*r, Screen::mouseLocation());
            }
            if (handle)
                cursor = &ScreenSelectorMouseManager::cursor(*handle);
        }
        if (!cursor && self->m_mode)
            cursor = &ScreenSelectorMouseManager::cursor(*self->m_mode);
        if (cursor)
            forEachShield([cursor](QWidget& shield) { shield.setCursor(*cursor); });
    });
}

void ScreenSelectorMouseManager::restoreCursor()
{
    internal::mainly([] {
        forEachShield([](QWidget& shield) { shield.unsetCursor(); });
        Secret::RestoreCursor()();
    });
}

}
