#pragma once

#include "Platform/Display/Modifiers.hpp"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>

class QEvent;
class QKeyEvent;
class QObject;

namespace platform::display {

// Input event types, numbered like the event types of the system's stored and
// compared values; an event mask has bit (1 << type) for each type it selects.
enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

using EventMask = std::uint64_t;

constexpr EventMask eventMask(EventType type)
{
    return 1ull << static_cast<int>(type);
}

namespace EventMasks {
inline constexpr EventMask leftMouseDown = eventMask(EventType::leftMouseDown);
inline constexpr EventMask leftMouseUp = eventMask(EventType::leftMouseUp);
inline constexpr EventMask rightMouseDown = eventMask(EventType::rightMouseDown);
inline constexpr EventMask rightMouseUp = eventMask(EventType::rightMouseUp);
inline constexpr EventMask mouseMoved = eventMask(EventType::mouseMoved);
inline constexpr EventMask leftMouseDragged = eventMask(EventType::leftMouseDragged);
inline constexpr EventMask rightMouseDragged = eventMask(EventType::rightMouseDragged);
inline constexpr EventMask mouseEntered = eventMask(EventType::mouseEntered);
inline constexpr EventMask mouseExited = eventMask(EventType::mouseExited);
inline constexpr EventMask keyDown = eventMask(EventType::keyDown);
inline constexpr EventMask keyUp = eventMask(EventType::keyUp);
inline constexpr EventMask flagsChanged = eventMask(EventType::flagsChanged);
inline constexpr EventMask scrollWheel = eventMask(EventType::scrollWheel);
inline constexpr EventMask otherMouseDown = eventMask(EventType::otherMouseDown);
inline constexpr EventMask otherMouseUp = eventMask(EventType::otherMouseUp);
inline constexpr EventMask otherMouseDragged = eventMask(EventType::otherMouseDragged);
inline constexpr EventMask keyboard = keyDown | keyUp | flagsChanged;
inline constexpr EventMask mouse = leftMouseDown | leftMouseUp | rightMouseDown | rightMouseUp | mouseMoved
    | leftMouseDragged | rightMouseDragged | mouseEntered | mouseExited | scrollWheel | otherMouseDown
    | otherMouseUp | otherMouseDragged;
inline constexpr EventMask any = ~0ull;
}

struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One keyboard or mouse event, as local and global monitors see it. A value.
struct Event {
    EventType type = EventType::keyDown;
    // macOS virtual key code of the key (key and flags-changed events); 0xffff when
    // the key has no code in the key table.
    std::uint16_t keyCode = 0;
    ModifierFlags modifierFlags = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    // 0 left, 1 right, 2 middle, further buttons upwards (mouse events).
    int buttonNumber = 0;
    // In X root-window coordinates (origin top-left, y down); Coordinates converts.
    ScreenPoint screenLocation;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    // Seconds, as the window system stamps the event.
    double timestamp = 0;
    // Presses in a row of one button: 1 for a press and its release, 2 for the second
    // press of a double click and its release (mouse down and up events; else 0).
    int clickCount = 0;
    // In the receiving top-level widget's coordinates (y down); mouse events only.
    ScreenPoint locationInWindow;
    // That top-level widget; null for events that reached no window (global ones).
    QPointer<QObject> window;
    // The X window of ours the event went to (the receiving widget's top-level); 0 for none.
    std::uint32_t windowId = 0;

    friend bool operator==(const Event&, const Event&) = default;

    EventMask mask() const { return eventMask(type); }
    bool isKeyEvent() const { return type == EventType::keyDown || type == EventType::keyUp || type == EventType::flagsChanged; }
};

inline constexpr std::uint16_t unknownKeyCode = 0xffff;

// The macOS key code of a Qt key event: from the X keycode when the event came from
// an X server, else from the Qt key (US positions), for events made by programs.
std::uint16_t macKeyCodeForQKeyEvent(const QKeyEvent& event);

// The modifier flags that hold after the key event, also for the modifier key
// itself (Qt reports the state before an X modifier key event).
ModifierFlags modifierFlagsForQKeyEvent(const QKeyEvent& event);

// Our event for a Qt key or mouse event, or false for every other kind. `receiver` is
// the object Qt delivers it to (a widget or a window); it gives the event its window,
// its location there and the X window of that top-level, and may be null.
bool eventFromQEvent(const QEvent& qtEvent, Event& out, QObject* receiver);

}
