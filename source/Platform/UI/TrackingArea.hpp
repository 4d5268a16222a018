#pragma once

#include "Platform/Display/Event.hpp"
#include "Platform/UI/GuardedReference.hpp"

#include <QPointF>
#include <QRect>

#include <any>
#include <memory>
#include <vector>

class QWidget;

namespace platform::ui {

// AppKit's raw option values.
namespace trackingOptions {
inline constexpr unsigned mouseEnteredAndExited = 0x1;
inline constexpr unsigned mouseMoved = 0x2;
inline constexpr unsigned cursorUpdate = 0x4;
inline constexpr unsigned activeWhenFirstResponder = 0x10;
inline constexpr unsigned activeInKeyWindow = 0x20;
inline constexpr unsigned activeInActiveApp = 0x40;
inline constexpr unsigned activeAlways = 0x80;
inline constexpr unsigned assumeInside = 0x100;
inline constexpr unsigned inVisibleRect = 0x200;
inline constexpr unsigned enabledDuringMouseDrag = 0x400;
}

class TrackingArea;

// A pointer event of a tracking area, located in the coordinates of the widget's window.
struct TrackingEvent {
    platform::display::Event event;
    QPointF locationInWindow;
    std::shared_ptr<TrackingArea> trackingArea;
};

struct TrackingAreaOwner {
    virtual ~TrackingAreaOwner() = default;
    virtual void mouseEntered(const TrackingEvent&) { }
    virtual void mouseExited(const TrackingEvent&) { }
    virtual void mouseMoved(const TrackingEvent&) { }
    virtual void cursorUpdate(const TrackingEvent&) { }
    // Called on a widget that is an owner after each change of its geometry (coalesced
    // to one call per event-loop pass), so that it can replace its areas.
    virtual void updateTrackingAreas() { }
};

// A rectangle of a widget whose owner hears the pointer enter, move in and leave it,
// while the area is active (always, in the active application, in the key window or
// while the widget has focus) and, with a button held, only with enabledDuringMouseDrag.
// Main thread only.
class TrackingArea {
public:
    static std::shared_ptr<TrackingArea> make(QRect rect, unsigned options, TrackingAreaOwner* owner, std::any userInfo = {});

    QRect rect() const { return m_rect; }
    unsigned options() const { return m_options; }
    // Weak: null once an owner that is a QObject is destroyed.
    TrackingAreaOwner* owner() const { return m_owner.get(); }
    const std::any& userInfo() const { return m_userInfo; }

    TrackingArea(QRect rect, unsigned options, TrackingAreaOwner* owner, std::any userInfo);

private:
    friend class TrackingAreas;
    QRect m_rect;
    unsigned m_options;
    GuardedReference<TrackingAreaOwner> m_owner;
    std::any m_userInfo;
    bool m_inside = false;
};

// Areas of any widget; adding one switches on the widget's mouse tracking.
void addTrackingArea(QWidget* widget, const std::shared_ptr<TrackingArea>& area);
void removeTrackingArea(QWidget* widget, const std::shared_ptr<TrackingArea>& area);
std::vector<std::shared_ptr<TrackingArea>> trackingAreas(const QWidget* widget);

}
