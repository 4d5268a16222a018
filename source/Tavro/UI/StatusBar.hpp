#pragma once

#include "Platform/Display/Event.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/PopoverPresentation.hpp"

#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform::foundation {
class Timer;
}
namespace platform::ui {
class StatusItem;
class Window;
}
namespace vistrel {
class ScreenRecordingSession;
}

namespace tavro {

class LibraryPopover;
class StatusBarMenu;

namespace statusbar {

using Clock = std::chrono::steady_clock;

// The recording time a session shows: elapsed since `recordingTime` (none: not started,
// so nothing has elapsed), or, with a limit, what remains of it; never below zero.
// "%02d:%02d:%02d" past the first hour, "%02d:%02d.%01d" with truncated tenths below.
QString title(std::optional<Clock::time_point> recordingTime, Clock::time_point now, std::optional<double> limit);
// The same for `session`, on its own clock; "" without one.
QString title(const vistrel::ScreenRecordingSession* session);

// The strip the popover hangs from: 5 pixels directly under the item, or directly above
// it for an item in the lower half of its screen (a bottom panel), as wide as the item,
// shifted inside `screen` (kept where it is when it does not fit).
QRect anchorStrip(QRect itemFrame, QRect screen);
// The popover's side of that strip: below it, or above it for an item in the lower half.
platform::ui::RectEdge anchorEdge(QRect itemFrame, QRect screen);

enum class ButtonAction { menu, stop, show, toggle };
// What a press on the item does: the status menu for a right press or an Alt-left press
// (Caps Lock aside); else stopping a running recording; else showing the popover when it
// is not shown or hangs from another screen than the item's; else closing it.
ButtonAction buttonAction(platform::display::EventType type, platform::display::ModifierFlags modifiers, bool recording,
                          bool popoverShown, bool sameScreen);

// Whether a transient popover may close for `current` (the press or key that closes it):
// yes without an event, when the item has no window of ours, and for any other window;
// for the item's own window only when the modifiers are exactly Command (Ctrl), as a
// plain press on the item is the item's own action to decide.
bool popoverShouldClose(const std::optional<platform::display::Event>& current, std::uint32_t itemWindow);

}

// The application's item in the system tray: the application's icon while idle, a stop
// icon with the recording time while a session selects or records. A click stops a
// running recording or opens and closes the library popover under the item; a right
// click opens the status menu; presses elsewhere close the popover, except while a
// modal window runs; files dragged over the idle item open the popover with its import
// panel to drop them on. Without any tray the popover has nothing to hang from and the
// library window stands in. Main thread only.
class StatusBarController : public std::enable_shared_from_this<StatusBarController> {
public:
    static std::shared_ptr<StatusBarController> make();
    virtual ~StatusBarController();
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // Shows the popover under the item (nil and false alike leave its import panel as
    // it is; true opens it after showing).
    virtual void showPopover(std::optional<bool> withImportPanel);
    void closePopover();
    void togglePopover();
    // Closes the popover, then pops the status menu up from the item and returns when it
    // closes; the item stays highlighted meanwhile.
    void showMenu();

    // The session the item shows; every store refreshes the look and the title and
    // restarts the title timer while that session records.
    std::shared_ptr<vistrel::ScreenRecordingSession> recordingSession() const { return m_recordingSession.lock(); }
    void setRecordingSession(const std::shared_ptr<vistrel::ScreenRecordingSession>& session);

    const std::shared_ptr<platform::ui::StatusItem>& statusItem() const { return m_statusItem; }
    const std::shared_ptr<LibraryPopover>& popover() const { return m_popover; }
    const std::shared_ptr<platform::ui::Window>& popoverAnchor() const { return m_popoverAnchor; }
    StatusBarMenu* altMenu() const { return m_altMenu.get(); }
    bool isMenuOpen() const { return m_menuOpen; }
    // Whether the press monitor closing the popover is on.
    bool isWatchingPresses() const;
    // What the item last answered a drag over it, none before any drag.
    std::optional<platform::ui::DragOperation> lastDragInteraction() const;
    // How many drags entered the item.
    int dragEntries() const;
    // How often the title timer has fired, for tests.
    int timerFires() const { return m_timerFires; }
    int timerStarts() const { return m_timerStarts; }

    void updatePopoverAnchor();
    void updateStatusItem();
    void updateStatusItemButton();

protected:
    // Nothing is set up: for stand-ins that only count the calls.
    StatusBarController();

private:
    using Clock = std::chrono::steady_clock;
    class Harkline;
    class DropView;
    class PopoverDelegate;
    friend class Harkline;
    friend class DropView;

    void setUp();
    void setTimer(std::shared_ptr<platform::foundation::Timer> timer);
    void showLibraryWindow(bool withImportPanel);
    std::uint32_t itemWindow() const;

    std::unique_ptr<Harkline> m_harkline;
    std::shared_ptr<LibraryPopover> m_popover;
    std::shared_ptr<PopoverDelegate> m_popoverDelegate;
    std::shared_ptr<platform::ui::Window> m_popoverAnchor;
    std::shared_ptr<platform::ui::StatusItem> m_statusItem;
    std::unique_ptr<StatusBarMenu> m_altMenu;
    std::unique_ptr<DropView> m_dropView;
    std::shared_ptr<platform::foundation::Timer> m_timer;
    std::weak_ptr<vistrel::ScreenRecordingSession> m_recordingSession;
    platform::ui::RectEdge m_anchorEdge = platform::ui::RectEdge::minY;
    std::optional<Clock::time_point> m_closedForDeactivation;
    // When a press on the item last opened the popover.
    std::optional<Clock::time_point> m_shownByPress;
    QMetaObject::Connection m_highlightConnection;
    bool m_menuOpen = false;
    bool m_lastHighlight = false;
    bool m_toldNoTray = false;
    int m_timerFires = 0;
    int m_timerStarts = 0;
};

}
