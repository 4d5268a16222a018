#pragma once

#include "Platform/UI/Cursor.hpp"

#include <QRect>

#include <utility>
#include <vector>

class QWidget;

namespace platform::ui {

// A widget that shows cursors over rectangles of its own. It is asked for them in
// resetCursorRects — when first shown, after a resize, and when its window's
// invalidateCursorRects names it — and adds each with addCursorRect. While the
// pointer lies in one, that cursor shows on the widget (an application cursor set
// through Cursor::set still wins). Mixed into a widget class after the widget base.
// Main thread only.
class CursorRectOwner {
public:
    virtual ~CursorRectOwner();

    void addCursorRect(QRect rect, Cursor cursor);
    void discardCursorRects();
    const std::vector<std::pair<QRect, Cursor>>& cursorRects() const { return m_rects; }
    // Discards the rectangles and asks for them again.
    void invalidateCursorRects();

protected:
    explicit CursorRectOwner(QWidget* self);
    virtual void resetCursorRects() { }

private:
    friend class CursorRectTracker;
    void showCursorAt(QPoint point);
    void unsetOwnCursor();

    QWidget* m_self;
    class CursorRectTracker* m_tracker;
    std::vector<std::pair<QRect, Cursor>> m_rects;
};

}
