#include "Platform/UI/CursorRectOwner.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace platform::ui {

class CursorRectTracker : public QObject {
public:
    CursorRectTracker(QWidget* widget, CursorRectOwner* owner) : QObject(widget), m_owner(owner)
    {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (!m_shownOnce) {
                m_shownOnce = true;
                m_owner->invalidateCursorRects();
            }
            break;
        case QEvent::Resize:
            if (m_shownOnce)
                m_owner->invalidateCursorRects();
            break;
        case QEvent::MouseMove:
            m_owner->showCursorAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Enter:
            m_owner->showCursorAt(static_cast<QEnterEvent*>(event)->position().toPoint());
            break;
        default:
            break;
        }
        return false;
    }

private:
    CursorRectOwner* m_owner;
    bool m_shownOnce = false;
};

CursorRectOwner::CursorRectOwner(QWidget* self)
    : m_self(self)
    , m_tracker(new CursorRectTracker(self, this))
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
}

CursorRectOwner::~CursorRectOwner()
{
    // The widget part outlives this one and would still deliver events to the tracker.
    delete m_tracker;
}

void CursorRectOwner::addCursorRect(QRect rect, Cursor cursor)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_rects.emplace_back(rect, std::move(cursor));
}

void CursorRectOwner::discardCursorRects()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_rects.clear();
    unsetOwnCursor();
}

void CursorRectOwner::invalidateCursorRects()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    discardCursorRects();
    resetCursorRects();
    if (m_self->underMouse())
        showCursorAt(m_self->mapFromGlobal(QCursor::pos()));
}

void CursorRectOwner::showCursorAt(QPoint point)
{
    // The last rectangle added wins where rectangles overlap, as it is drawn on top.
    for (auto entry = m_rects.rbegin(); entry != m_rects.rend(); ++entry) {
        if (entry->first.contains(point)) {
            m_self->setCursor(entry->second.qCursor());
            return;
        }
    }
    unsetOwnCursor();
}

void CursorRectOwner::unsetOwnCursor()
{
    // Without a cursor of its own there is nothing to take back; Qt would still send
    // the widget a cursor change, and a resize invalidates the rectangles every time.
    if (m_self->testAttribute(Qt::WA_SetCursor))
        m_self->unsetCursor();
}

}
