#pragma once

#include "Studio/Workspace/Selector/Selector.hpp"

#include <memory>
#include <optional>

namespace harkline {
class EventObserver;
}

namespace studio {

// Moves the selection by its inside and resizes it by its corners and edges, inside
// the video and not below 24 points unless the video forces it, and keeps the cursor
// showing what a press at the pointer would grab. Listens through local monitors only
// while enabled. Main thread only.
class SelectorMouseManager : public std::enable_shared_from_this<SelectorMouseManager> {
public:
    // What a press grabs. Top is the minimum y (the selection widget's y grows downwards).
    enum class Attribute { origin, topLeft, topRight, bottomLeft, bottomRight, left, right, top, bottom };

    static constexpr double minimumLength = 24;
    static constexpr double reach = 8;

    static std::shared_ptr<SelectorMouseManager> make();
    ~SelectorMouseManager();

    std::shared_ptr<Selector> selector() const { return m_selector.lock(); }
    void setSelector(std::weak_ptr<Selector> selector) { m_selector = std::move(selector); }
    bool isEnabled() const { return m_isEnabled; }
    // Switches the observers; disabling also ends a press and gives the cursor back.
    void setEnabled(bool enabled);
    const std::optional<petrin::Rect>& selection() const { return m_selection; }
    // A changed value is written to the selector as well.
    void setSelection(std::optional<petrin::Rect> selection);
    bool isSelecting() const { return m_isSelecting; }
    std::optional<Attribute> mouseDownAttribute() const { return m_mouseDownAttribute; }

    // What a press at `p` grabs of `rect`, if anything.
    static std::optional<Attribute> attribute(const petrin::Rect& rect, petrin::Point p);
    // The anchor of `rect` that `attribute` moves.
    static petrin::Point anchor(const petrin::Rect& rect, Attribute attribute);
    // `rect` with the grabbed anchor taken to `q`, within `bounds`.
    static petrin::Rect dragged(const petrin::Rect& rect, Attribute attribute, petrin::Point q, const petrin::Rect& bounds);
    // `rect` moved to `origin`, then kept inside `bounds`.
    static petrin::Rect moveTo(petrin::Rect rect, petrin::Point origin, const petrin::Rect& bounds);

    void handleMouseMove(const platform::display::Event& event);
    void handleMouseDown(const platform::display::Event& event);
    void handleMouseDrag(const platform::display::Event& event);
    void handleMouseUp(const platform::display::Event& event);

private:
    SelectorMouseManager();

    // The selector and its UI when the event belongs to the UI's window and the manager is on.
    struct Gate {
        std::shared_ptr<Selector> selector;
        std::shared_ptr<SelectorUI> ui;
    };
    std::optional<Gate> gate(const platform::display::Event& event) const;
    std::optional<petrin::Point> currentPointer(const SelectorUI& ui) const;
    void startSelecting();
    void stopSelecting();
    void synchronizeCursor();
    void applyCursor();

    std::shared_ptr<harkline::EventObserver> m_mouseMoveObserver;
    std::shared_ptr<harkline::EventObserver> m_mouseDownObserver;
    std::shared_ptr<harkline::EventObserver> m_mouseDragAndUpObserver;
    std::weak_ptr<Selector> m_selector;
    bool m_isEnabled = false;
    bool m_isSelecting = false;
    std::optional<petrin::Rect> m_selection;
    std::optional<Attribute> m_mouseDownAttribute;
    std::optional<petrin::Point> m_mouseDownOffset;
};

}
