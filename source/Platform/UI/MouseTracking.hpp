#pragma once

#include "Platform/Display/Event.hpp"

#include <functional>

class QWidget;

namespace platform::ui {

// Hands the rest of a left-button drag to the code that started it, without a nested
// event loop (which would run the whole application re-entrantly: the window could
// close under the drag). From `begin` on, every left-mouse-dragged and the
// left-mouse-up event of the widget's window go to the handler alone, not to any
// widget, until that up. The session also ends — the handler getting a left mouse up
// at the pointer's position — when the window hides, the window or the widget is
// destroyed, or a drag event reports the button no longer held. Key events for the
// window meanwhile are held (its shortcuts do not fire) and delivered in order, to
// the widgets they were meant for, after the session. Everything else — timers,
// player frames, other windows' events — goes on. One session per window; beginning
// another ends the first. Main thread only.
class MouseTracking {
public:
    using Handler = std::function<void(const platform::display::Event&)>;

    static void begin(QWidget* widget, Handler handler);
    static bool isTracking(const QWidget* widget);
};

}
