#pragma once

#include "Platform/Display/Event.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace platform::display {

// Event monitors of the application, main thread only.
//
// A local monitor sees the keyboard and mouse events sent to this application's
// windows and widgets, through one application-wide Qt event filter. Its handler
// returns the event to let it through, or nothing to swallow it. Qt events
// cannot be rewritten in place, so a returned event that differs from the one
// given lets the original through. A double click is seen as its two presses,
// each once, and the swallowing of the second press holds for Qt's double-click
// event that follows it.
//
// A global monitor sees the keys and buttons pressed anywhere on the X display,
// read as XInput2 raw events on the root window, while this application is not
// the active one (none of its windows has the keyboard focus), and, while it is
// active, the button presses that land outside every one of its windows (a press on
// the bare desktop moves no focus); it can only read them. Raw key events are selected from the X
// server only while at least one global monitor asks for keys, and they are never
// written to any log. Global monitors need DISPLAY to name a reachable X server;
// without one they stay silent.
class EventMonitor {
public:
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;
    using GlobalHandler = std::function<void(const Event&)>;

    class Monitor;
    using Token = std::shared_ptr<Monitor>;

    static Token addLocalMonitor(EventMask mask, LocalHandler handler);
    static Token addGlobalMonitor(EventMask mask, GlobalHandler handler);
    // Removing a token twice, or a null token, does nothing.
    static void removeMonitor(const Token& token);

    // Whether raw key events are selected on the root window right now.
    static bool isReceivingGlobalKeys();
    // How many raw input events have been read from the X server so far, whether
    // delivered or not (their content is never kept).
    static std::uint64_t globalEventsRead();
    // Whether a window of this application is under the pointer now, at any depth: a
    // window embedded in another client's (a tray icon in its panel) counts as ours.
    // False without an X server to ask.
    static bool pointerOverOwnWindow();
    static std::size_t localMonitorCount();
    static std::size_t globalMonitorCount();
};

}
