#pragma once

#include "Platform/UI/Forward.hpp"

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace platform::ui {

class Popover;

// The window that shows a view, whatever kind of top-level holds it: a platform window,
// the bubble of a popover, or any other top-level widget. Views ask it what they would
// ask their window (is it shown, is it key, where is the pointer, which view is its
// content), so that they behave the same inside a popover as inside a window. Main
// thread only.
class ViewWindow {
public:
    // The window of `view`; none for a null view.
    static ViewWindow of(const QWidget* view);

    explicit operator bool() const { return !m_widget.isNull(); }
    QWidget* widget() const { return m_widget.data(); }
    // The window as a platform window; null for a popover and other top-levels.
    Window* platformWindow() const;
    // The window as a popover; null for other kinds.
    Popover* popover() const;
    // Shown and not minimised.
    bool isVisible() const;
    // Holds the keyboard focus.
    bool isKeyWindow() const;
    // Where the pointer is, in the window's coordinates: a platform window's own answer
    // (which tests may stand in for), else the real pointer.
    QPoint mouseLocationOutsideOfEventStream() const;
    // The view below the window's own parts: a platform window's content view, a
    // popover's content, else the window itself.
    QWidget* contentView() const;
    // The view that takes key events and heads the responder chain: the focused view,
    // else the window itself.
    QWidget* firstResponder() const;
    // Null makes the window itself the first responder. False when `responder` lies in
    // another window or cannot take the focus.
    bool makeFirstResponder(QWidget* responder) const;

private:
    QPointer<QWidget> m_widget;
};

}
