#include "Platform/UI/TrackingArea.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/KeptEvent.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewWindow.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace platform::ui {

TrackingArea::TrackingArea(QRect rect, unsigned options, TrackingAreaOwner* owner, std::any userInfo)
    : m_rect(rect)
    , m_options(options)
    , m_owner(owner)
    , m_userInfo(std::move(userInfo))
    , m_inside(options & trackingOptions::assumeInside)
{
}

std::shared_ptr<TrackingArea> TrackingArea::make(QRect rect, unsigned options, TrackingAreaOwner* owner, std::any userInfo)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return std::make_shared<TrackingArea>(rect, options, owner, std::move(userInfo));
}


// The areas of one widget and the filter that feeds them its pointer events.
class TrackingAreas : public QObject {
public:
    explicit TrackingAreas(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(objectNameOfAreas());
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

    static TrackingAreas* of(const QWidget* widget, bool make)
    {
        if (auto* found = widget->findChild<TrackingAreas*>(objectNameOfAreas(), Qt::FindDirectChildrenOnly))
            return found;
        return make ? new TrackingAreas(const_cast<QWidget*>(widget)) : nullptr;
    }

    std::vector<std::shared_ptr<TrackingArea>> areas;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            track(mouse->position(), mouse->buttons() != Qt::NoButton, event);
            break;
        }
        case QEvent::Enter: {
            auto* enter = static_cast<QEnterEvent*>(event);
            track(enter->position(), QApplication::mouseButtons() != Qt::NoButton, nullptr);
            break;
        }
        case QEvent::Leave:
            // Outside the widget is outside every area.
            track(QPointF(-1e9, -1e9), QApplication::mouseButtons() != Qt::NoButton, nullptr);
            break;
        case QEvent::Resize:
        case QEvent::Move:
            scheduleUpdate();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool isActive(const TrackingArea& area) const
    {
        auto options = area.options();
        if (options & trackingOptions::activeAlways)
            return true;
        if (options & trackingOptions::activeInActiveApp)
            return Application::shared().isActive();
        if (options & trackingOptions::activeInKeyWindow)
            return m_widget->isActiveWindow();
        if (options & trackingOptions::activeWhenFirstResponder)
            return m_widget->hasFocus();
        return false;
    }

    QRectF areaRect(const TrackingArea& area) const
    {
        return (area.options() & trackingOptions::inVisibleRect) ? QRectF(m_widget->visibleRegion().boundingRect()) : QRectF(area.rect());
    }

    void track(QPointF point, bool buttonHeld, QEvent* source)
    {
        auto keep = areas;
        for (const auto& area : keep) {
            if (!isActive(*area))
                continue;
            if (buttonHeld && !(area->options() & trackingOptions::enabledDuringMouseDrag))
                continue;
            bool inside = areaRect(*area).contains(point);
            auto* owner = area->owner();
            if (inside != area->m_inside) {
                area->m_inside = inside;
                if (owner && (area->options() & trackingOptions::mouseEnteredAndExited)) {
                    auto event = makeEvent(point, inside ? display::EventType::mouseEntered : display::EventType::mouseExited, area);
                    inside ? owner->mouseEntered(event) : owner->mouseExited(event);
                }
                if (owner && inside && (area->options() & trackingOptions::cursorUpdate))
                    owner->cursorUpdate(makeEvent(point, display::EventType::mouseEntered, area));
            } else if (inside && source && owner && (area->options() & trackingOptions::mouseMoved)) {
                owner->mouseMoved(makeEvent(point, display::EventType::mouseMoved, area));
            }
        }
    }

    TrackingEvent makeEvent(QPointF point, display::EventType type, const std::shared_ptr<TrackingArea>& area) const
    {
        TrackingEvent event { {}, m_widget->mapTo(m_widget->window(), point), area };
        event.event.type = type;
        auto global = m_widget->mapToGlobal(point);
        event.event.screenLocation = { global.x(), global.y() };
        return event;
    }

    void customEvent(QEvent* event) override
    {
        if (!m_update.take(event))
            return;
        if (auto* owner = dynamic_cast<TrackingAreaOwner*>(m_widget))
            owner->updateTrackingAreas();
        // A resting pointer does not move: read where it is to notice the widget moving under it.
        if (auto window = ViewWindow::of(m_widget); window && m_widget->isVisible()) {
            auto inWindow = window.mouseLocationOutsideOfEventStream();
            track(m_widget->mapFrom(window.widget(), inWindow), QApplication::mouseButtons() != Qt::NoButton, nullptr);
        }
    }

    // At most one update is on its way, in kept storage: a widget resized every frame (a
    // zoom) costs no allocation for it.
    void scheduleUpdate() { m_update.post(this); }

    // A literal's string, made without allocating: the areas are looked up on every update.
    static QString objectNameOfAreas() { return QStringLiteral("platform.ui.trackingAreas"); }

    QWidget* m_widget;
    KeptEvent m_update;
};

void addTrackingArea(QWidget* widget, const std::shared_ptr<TrackingArea>& area)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* areas = TrackingAreas::of(widget, true);
    if (std::find(areas->areas.begin(), areas->areas.end(), area) == areas->areas.end())
        areas->areas.push_back(area);
}

void removeTrackingArea(QWidget* widget, const std::shared_ptr<TrackingArea>& area)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto* areas = TrackingAreas::of(widget, false))
        std::erase(areas->areas, area);
}

std::vector<std::shared_ptr<TrackingArea>> trackingAreas(const QWidget* widget)
{
    if (auto* areas = TrackingAreas::of(widget, false))
        return areas->areas;
    return {};
}

}
