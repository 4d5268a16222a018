#include "Studio/Workspace/Selector/Selector.Manager.Mouse.hpp"

#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/CursorImages.hpp"
#include "Platform/UI/Window.hpp"

#include <QCursor>

#include <algorithm>
#include <array>
#include <cmath>

namespace studio {

using Attribute = SelectorMouseManager::Attribute;

namespace {

// Right and bottom edges excluded.
bool contains(const petrin::Rect& rect, petrin::Point p)
{
    return !rect.isNull() && p.x >= rect.minX() && p.x < rect.maxX() && p.y >= rect.minY() && p.y < rect.maxY();
}

// Grown (negative inset) or shrunk by `d` on every side; shrinking past nothing gives the null rectangle.
petrin::Rect inset(const petrin::Rect& rect, double d)
{
    return rect.insetBy(d);
}

platform::ui::Cursor arrowCursor(std::string_view name)
{
    const auto image = platform::ui::cursorImage(name);
    return platform::ui::Cursor(image, QPoint(image.width() / 2, image.height() / 2));
}

// Each made once, so the image cursors compare equal from one use to the next.
platform::ui::Cursor cursorFor(Attribute attribute)
{
    static const auto openHand = platform::ui::Cursor::openHand();
    static const auto topLeftBottomRight = arrowCursor("Cursor.Arrow.TopLeftBottomRight");
    static const auto topRightBottomLeft = arrowCursor("Cursor.Arrow.TopRightBottomLeft");
    static const auto leftRight = arrowCursor("Cursor.Arrow.LeftRight");
    static const auto topBottom = arrowCursor("Cursor.Arrow.TopBottom");
    switch (attribute) {
    case Attribute::origin:
        return openHand;
    case Attribute::topLeft:
    case Attribute::bottomRight:
        return topLeftBottomRight;
    case Attribute::topRight:
    case Attribute::bottomLeft:
        return topRightBottomLeft;
    case Attribute::left:
    case Attribute::right:
        return leftRight;
    case Attribute::top:
    case Attribute::bottom:
        return topBottom;
    }
    return openHand;
}

petrin::Point toPoint(const QPointF& p)
{
    return {p.x(), p.y()};
}

}

std::shared_ptr<SelectorMouseManager> SelectorMouseManager::make()
{
    using platform::display::Event;
    namespace Masks = platform::display::EventMasks;
    auto manager = std::shared_ptr<SelectorMouseManager>(new SelectorMouseManager());
    std::weak_ptr<SelectorMouseManager> weak = manager;
    auto handler = [weak](void (SelectorMouseManager::*method)(const Event&)) {
        return std::function<void(const Event&)>([weak, method](const Event& event) {
            if (auto self = weak.lock())
                ((*self).*method)(event);
        });
    };
    manager->m_mouseMoveObserver->addLocal(Masks::mouseMoved, handler(&SelectorMouseManager::handleMouseMove), true);
    manager->m_mouseDownObserver->addLocal(Masks::leftMouseDown, handler(&SelectorMouseManager::handleMouseDown), true);
    manager->m_mouseDragAndUpObserver->addLocal(Masks::leftMouseDragged, handler(&SelectorMouseManager::handleMouseDrag), true);
    manager->m_mouseDragAndUpObserver->addLocal(Masks::leftMouseUp, handler(&SelectorMouseManager::handleMouseUp), true);
    return manager;
}

SelectorMouseManager::SelectorMouseManager()
    : m_mouseMoveObserver(harkline::EventObserver::make(false))
    , m_mouseDownObserver(harkline::EventObserver::make(false))
    , m_mouseDragAndUpObserver(harkline::EventObserver::make(false))
{
}

SelectorMouseManager::~SelectorMouseManager() = default;

void SelectorMouseManager::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    m_mouseMoveObserver->setActive(enabled);
    m_mouseDownObserver->setActive(enabled);
    m_mouseDragAndUpObserver->setActive(enabled);
    // A press cut short ends as a release would, so no resize lines stay drawn.
    stopSelecting();
    if (!enabled)
        synchronizeCursor();
}

void SelectorMouseManager::setSelection(std::optional<petrin::Rect> selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    if (auto owner = selector())
        owner->setSelection(selection);
}

petrin::Point SelectorMouseManager::anchor(const petrin::Rect& rect, Attribute attribute)
{
    switch (attribute) {
    case Attribute::origin:
    case Attribute::topLeft:
        return rect.topLeft();
    case Attribute::topRight:
        return rect.topRight();
    case Attribute::bottomLeft:
        return rect.bottomLeft();
    case Attribute::bottomRight:
        return rect.bottomRight();
    case Attribute::left:
        return rect.centerLeft();
    case Attribute::right:
        return rect.centerRight();
    case Attribute::top:
        return rect.centerTop();
    case Attribute::bottom:
        return rect.centerBottom();
    }
    return rect.topLeft();
}

std::optional<Attribute> SelectorMouseManager::attribute(const petrin::Rect& rect, petrin::Point p)
{
    if (!contains(inset(rect, -reach), p))
        return std::nullopt;
    if (rect.width() > 2 * reach && rect.height() > 2 * reach && contains(inset(rect, reach), p))
        return Attribute::origin;

    std::optional<Attribute> best;
    double limit = reach;
    for (auto candidate : {Attribute::topLeft, Attribute::topRight, Attribute::bottomLeft, Attribute::bottomRight,
             Attribute::left, Attribute::right, Attribute::top, Attribute::bottom}) {
        const auto a = anchor(rect, candidate);
        if (p.x < a.x - limit || p.x >= a.x + limit || p.y < a.y - limit || p.y >= a.y + limit)
            continue;
        const double distance = std::hypot(p.x - a.x, p.y - a.y);
        if (distance <= limit) {
            best = candidate;
            limit = distance;
        }
    }
    if (best)
        return best;

    struct Edge {
        Attribute attribute;
        bool vertical;
        double at;
        double from;
        double to;
    };
    const std::array<Edge, 4> edges {{
        {Attribute::left, true, rect.minX(), rect.minY(), rect.maxY()},
        {Attribute::right, true, rect.maxX(), rect.minY(), rect.maxY()},
        {Attribute::top, false, rect.minY(), rect.minX(), rect.maxX()},
        {Attribute::bottom, false, rect.maxY(), rect.minX(), rect.maxX()},
    }};
    limit = reach;
    for (const auto& edge : edges) {
        const double along = edge.vertical ? p.y : p.x;
        if (along < edge.from || along > edge.to)
            continue;
        const double distance = std::abs((edge.vertical ? p.x : p.y) - edge.at);
        if (distance <= limit) {
            best = edge.attribute;
            limit = distance;
        }
    }
    return best;
}

petrin::Rect SelectorMouseManager::moveTo(petrin::Rect rect, petrin::Point origin, const petrin::Rect& bounds)
{
    rect = rect.standardized();
    rect.origin = origin;
    if (rect.minX() < bounds.minX())
        rect.origin.x = bounds.minX();
    if (rect.width() > bounds.width())
        rect.size.width = bounds.width();
    if (rect.maxX() > bounds.maxX())
        rect.origin.x = bounds.maxX() - rect.width();
    if (rect.height() > bounds.height())
        rect.size.height = bounds.height();
    if (rect.minY() < bounds.minY())
        rect.origin.y = bounds.minY();
    if (rect.maxY() > bounds.maxY())
        rect.origin.y = bounds.maxY() - rect.height();
    return rect;
}

petrin::Rect SelectorMouseManager::dragged(const petrin::Rect& rect, Attribute attribute, petrin::Point q, const petrin::Rect& bounds)
{
    const auto& r = rect;
    const auto& v = bounds;
    const double m = minimumLength;
    // The minimum first, the video bounds last: the bounds win when both cannot hold.
    const auto towardsMinX = [&] { return std::max(v.minX(), std::min(r.maxX() - m, q.x)); };
    const auto towardsMaxX = [&] { return std::min(v.maxX(), std::max(r.minX() + m, q.x)); };
    const auto towardsMinY = [&] { return std::max(v.minY(), std::min(r.maxY() - m, q.y)); };
    const auto towardsMaxY = [&] { return std::min(v.maxY(), std::max(r.minY() + m, q.y)); };
    auto result = r;
    switch (attribute) {
    case Attribute::topLeft:
        result.setTopLeft({towardsMinX(), towardsMinY()});
        break;
    case Attribute::topRight:
        result.setTopRight({towardsMaxX(), towardsMinY()});
        break;
    case Attribute::bottomLeft:
        result.setBottomLeft({towardsMinX(), towardsMaxY()});
        break;
    case Attribute::bottomRight:
        result.setBottomRight({towardsMaxX(), towardsMaxY()});
        break;
    case Attribute::left:
        result.setCenterLeft({towardsMinX(), r.midY()});
        break;
    case Attribute::right:
        result.setCenterRight({towardsMaxX(), r.midY()});
        break;
    case Attribute::top:
        result.setCenterTop({r.midX(), towardsMinY()});
        break;
    case Attribute::bottom:
        result.setCenterBottom({r.midX(), towardsMaxY()});
        break;
    case Attribute::origin:
        result = moveTo(r, q, v);
        break;
    }
    return result;
}

std::optional<SelectorMouseManager::Gate> SelectorMouseManager::gate(const platform::display::Event& event) const
{
    if (!m_isEnabled)
        return std::nullopt;
    auto owner = selector();
    if (!owner)
        return std::nullopt;
    auto ui = owner->ui();
    if (!ui || !ui->selection() || !ui->video() || !event.window)
        return std::nullopt;
    QWidget* window = ui->window();
    if (!window || event.window.data() != window)
        return std::nullopt;
    return Gate {std::move(owner), std::move(ui)};
}

namespace {

petrin::Point eventLocation(const platform::display::Event& event, const SelectorUI& ui)
{
    QWidget* window = ui.window();
    const QPointF inWindow(event.locationInWindow.x, event.locationInWindow.y);
    return toPoint(ui.selection()->mapFrom(window, inWindow));
}

}

std::optional<petrin::Point> SelectorMouseManager::currentPointer(const SelectorUI& ui) const
{
    QWidget* window = ui.window();
    if (!window || !ui.selection())
        return std::nullopt;
    QPointF inWindow;
    if (auto* platformWindow = qobject_cast<platform::ui::Window*>(window))
        inWindow = platformWindow->mouseLocationOutsideOfEventStream();
    else
        inWindow = window->mapFromGlobal(QCursor::pos());
    return toPoint(ui.selection()->mapFrom(window, inWindow));
}

void SelectorMouseManager::handleMouseMove(const platform::display::Event& event)
{
    if (gate(event))
        synchronizeCursor();
}

void SelectorMouseManager::handleMouseDown(const platform::display::Event& event)
{
    auto passed = gate(event);
    if (!passed)
        return;
    const auto p = eventLocation(event, *passed->ui);
    const auto bounds = passed->ui->selection()->rect();
    if (!contains(petrin::Rect::make(bounds.x(), bounds.y(), bounds.width(), bounds.height()), p))
        return;
    if (event.clickCount == 1)
        startSelecting();
    if (event.clickCount == 2) {
        if (auto delegate = passed->selector->delegate())
            delegate->reset();
    }
}

void SelectorMouseManager::startSelecting()
{
    if (m_isSelecting)
        return;
    auto owner = selector();
    auto ui = owner ? owner->ui() : nullptr;
    if (!ui || !ui->window())
        return;
    const auto p = currentPointer(*ui);
    if (!p)
        return;
    std::optional<Attribute> grabbed;
    std::optional<petrin::Point> offset;
    if (auto unscaled = owner->selection()) {
        const auto r = Selector::Selection {ui, *unscaled}.scaled();
        grabbed = attribute(r, *p);
        if (grabbed) {
            const auto a = anchor(r, *grabbed);
            offset = petrin::Point {p->x - a.x, p->y - a.y};
        }
    }
    m_mouseDownAttribute = grabbed;
    m_mouseDownOffset = offset;
    m_isSelecting = true;
    if (!grabbed)
        owner->setInteraction(std::nullopt);
    else
        owner->setInteraction(*grabbed == Attribute::origin ? Selector::Interaction::drag : Selector::Interaction::resize);
    synchronizeCursor();
}

void SelectorMouseManager::handleMouseDrag(const platform::display::Event& event)
{
    auto passed = gate(event);
    if (!passed || !m_mouseDownAttribute)
        return;
    const auto unscaled = passed->selector->selection();
    if (!unscaled)
        return;
    const auto& ui = passed->ui;
    const auto o = m_mouseDownOffset.value_or(petrin::Point {});
    const auto e = eventLocation(event, *ui);
    const petrin::Point q {e.x - o.x, e.y - o.y};
    const auto videoRect = ui->video()->rect();
    const auto v = convertRect(petrin::Rect::make(videoRect.x(), videoRect.y(), videoRect.width(), videoRect.height()),
        *ui->video(), *ui->selection());
    const auto r = Selector::Selection {ui, *unscaled}.scaled();
    const auto next = dragged(r, *m_mouseDownAttribute, q, v);
    if (auto selection = Selector::Selection::make(ui, next))
        setSelection(selection->unscaled);
}

void SelectorMouseManager::handleMouseUp(const platform::display::Event& event)
{
    if (gate(event))
        stopSelecting();
}

void SelectorMouseManager::stopSelecting()
{
    if (!m_isSelecting)
        return;
    m_mouseDownAttribute.reset();
    m_mouseDownOffset.reset();
    m_isSelecting = false;
    if (auto owner = selector())
        owner->setInteraction(std::nullopt);
    synchronizeCursor();
}

void SelectorMouseManager::synchronizeCursor()
{
    if (platform::foundation::MainQueue::isMainThread()) {
        applyCursor();
        return;
    }
    std::weak_ptr<SelectorMouseManager> weak = weak_from_this();
    platform::foundation::MainQueue::async([weak] {
        if (auto self = weak.lock())
            self->applyCursor();
    });
}

void SelectorMouseManager::applyCursor()
{
    // Giving the cursor back lets every widget show its own again; an arrow set as
    // the application's cursor would hide them all.
    if (!m_isEnabled) {
        platform::ui::Cursor::restoreSystem();
        return;
    }
    auto grabbed = m_mouseDownAttribute;
    if (!grabbed) {
        auto owner = selector();
        auto ui = owner ? owner->ui() : nullptr;
        auto unscaled = owner ? owner->selection() : std::nullopt;
        if (ui && ui->window() && unscaled) {
            if (auto p = currentPointer(*ui))
                grabbed = attribute(Selector::Selection {ui, *unscaled}.scaled(), *p);
        }
    }
    if (grabbed)
        cursorFor(*grabbed).set();
    else
        platform::ui::Cursor::restoreSystem();
}

}
