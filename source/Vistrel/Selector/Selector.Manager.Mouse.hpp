#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <QCursor>
#include <QImage>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::display {
struct Event;
}

namespace harkline {
class EventObserver;
class NotificationObserver;
}

namespace vistrel {

class ScreenSelector;
class ScreenRecordingSessionManager;

// The selector's mouse: in area mode a drag on a shield draws a new area or moves
// and resizes the current one by its handles; in window mode the window under the
// pointer is selected as it moves and a click records the selecting session. The
// cursor over the shields tells what a click would do. Global coordinates: the top
// of a rectangle is its maximum y. Main thread only; the hit test and the distances
// are pure, and the cursors may be made from any thread, once each.
class ScreenSelectorMouseManager : public std::enable_shared_from_this<ScreenSelectorMouseManager> {
public:
    enum class SelectionAttribute { origin, topLeft, topRight, bottomLeft, bottomRight, left, right, top, bottom };
    using Segment = std::pair<petrin::Point, petrin::Point>;

    // The handle of `rect` under `point`: inside an 8-point band round the outline a
    // corner or edge, the inner part (only above 16×16) the origin; else none.
    static std::optional<SelectionAttribute> attribute(const petrin::Rect& rect, petrin::Point point);
    // The handle's point: corners and edge centres.
    static petrin::Point handlePoint(const petrin::Rect& rect, SelectionAttribute attribute);
    // From `from` to `to` when within `limit` (and inside the square box of half-side `limit`).
    static std::optional<double> distance(petrin::Point from, petrin::Point to, double limit);
    // From `from` to an axis-aligned segment beside it, when within `limit`; none for
    // a slanted or zero-length segment or a point beyond the ends.
    static std::optional<double> distance(petrin::Point from, const Segment& segment, double limit);

    // The cursor of each handle and of each mode, made once and kept.
    static const QCursor& cursor(SelectionAttribute attribute);
    static const QCursor& cursor(ScreenSelection::Mode mode);

    // The point of the rectangle a handle drags.
    static petrin::Point anchorPoint(const petrin::Rect& rect, SelectionAttribute attribute);
    // The rectangle after dragging a handle to `pointer` (the offset is the pointer's
    // distance from the anchor at the start); never below 1×1, the opposite side kept.
    static petrin::Rect dragged(const petrin::Rect& rect, SelectionAttribute attribute, std::optional<petrin::Point> offset,
        petrin::Point pointer);
    // The new area spanned from `start` to `pointer`, at least 1×1.
    static petrin::Rect drawn(petrin::Point start, petrin::Point pointer);
    // The screen an area belongs to while dragged: of the screens it meets, the one
    // under the pointer, else the first; none off every screen.
    static ScreenPtr screenFor(const petrin::Rect& area, petrin::Point pointer);

    // Without a session manager the default one is asked at every click.
    static std::shared_ptr<ScreenSelectorMouseManager> make(std::shared_ptr<ScreenRecordingSessionManager> sessions = nullptr);
    ~ScreenSelectorMouseManager();

    std::shared_ptr<ScreenSelector> selector() const { return m_selector.lock(); }
    void setSelector(std::weak_ptr<ScreenSelector> selector);
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    std::optional<ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<ScreenSelection::Mode> mode);
    const std::optional<ScreenSelection>& selection() const { return m_selection; }
    // A new value goes to the selector.
    void setSelection(std::optional<ScreenSelection> selection);
    bool isSelectingArea() const { return m_isSelectingArea; }

    // The observers' handlers; each reads the pointer, not the event.
    void handleMouseMove();
    void handleMouseDown();
    void handleMouseDrag();
    void handleMouseUp();

private:
    explicit ScreenSelectorMouseManager(std::shared_ptr<ScreenRecordingSessionManager> sessions);
    void startSelectingArea();
    void stopSelectingArea();
    void synchronizeCursor();
    void restoreCursor();

    struct Twins;
    enum class Path { local, global };
    // Whether an event on `path` is new, not the other path's copy of one handled.
    bool isNew(Path path, const platform::display::Event& event);

    std::weak_ptr<ScreenSelector> m_selector;
    bool m_isEnabled = false;
    std::optional<ScreenSelection::Mode> m_mode;
    std::optional<ScreenSelection> m_selection;
    bool m_isSelectingArea = false;
    std::optional<petrin::Point> m_mouseDownLocation;
    std::optional<SelectionAttribute> m_mouseDownAttribute;
    std::optional<petrin::Point> m_mouseDownOffset;
    std::shared_ptr<harkline::NotificationObserver> m_applicationAndWindowObserver;
    std::shared_ptr<harkline::EventObserver> m_mouseMoveObserver;
    std::shared_ptr<harkline::EventObserver> m_mouseDownObserver;
    std::shared_ptr<harkline::EventObserver> m_mouseDragAndUpObserver;
    std::shared_ptr<ScreenRecordingSessionManager> m_sessions;
    std::unique_ptr<Twins> m_twins;
};

// The selector's cursors, each read making a new one from the application's image
// of that name (a missing image stops the program).
struct SelectorCursors {
    static QCursor topLeftBottomRightArrow();
    static QCursor topRightBottomLeftArrow();
    static QCursor topBottomArrow();
    static QCursor leftRightArrow();
    static QCursor crosshair();
    static QCursor camera();
    // The named cursor image: "Cursor.Arrow.TopLeftBottomRight", "Cursor.Arrow.TopRightBottomLeft",
    // "Cursor.Arrow.TopBottom", "Cursor.Arrow.LeftRight", "Cursor.Crosshair", "Cursor.Camera".
    static QImage image(std::string_view name);
};

}
