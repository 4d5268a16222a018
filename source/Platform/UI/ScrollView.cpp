#include "Platform/UI/ScrollView.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform::ui {

ClipView::ClipView(QWidget* parent)
    : QWidget(parent)
    , m_backgroundColor(palette().color(QPalette::Base))
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
}

ScrollView* ClipView::scrollView() const
{
    auto* area = qobject_cast<ScrollView*>(parentWidget());
    return area && area->viewport() == this ? area : nullptr;
}

QWidget* ClipView::documentView() const
{
    auto* area = scrollView();
    return area ? area->widget() : nullptr;
}

geometry::Rect ClipView::bounds() const
{
    auto* document = documentView();
    QPoint origin = document ? -document->pos() : QPoint();
    return geometry::Rect::make(origin.x() + m_drawnOffset.x, origin.y() + m_drawnOffset.y, width(), height());
}

void ClipView::scrollTo(geometry::Point point)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* document = documentView();
    if (!document)
        return;
    double maxX = std::max(0, document->width() - width());
    double maxY = std::max(0, document->height() - height());
    setBoundsOrigin({std::clamp(point.x, 0.0, maxX), std::clamp(point.y, 0.0, maxY)});
}

void ClipView::setBoundsOrigin(geometry::Point point)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* area = scrollView();
    if (!area || !area->widget())
        return;
    // The scroll area places the document from its scroll bars' values, one axis at a
    // time; the change is told once, for both.
    m_settingOrigin = true;
    area->horizontalScrollBar()->setValue(static_cast<int>(std::lround(point.x)));
    area->verticalScrollBar()->setValue(static_cast<int>(std::lround(point.y)));
    m_settingOrigin = false;
    noteBounds();
}

// Both are set again by document views on every draw: only a change repaints.
void ClipView::setBackgroundColor(QColor color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = std::move(color);
    update();
}

void ClipView::setDrawsBackground(bool draws)
{
    if (draws == m_drawsBackground)
        return;
    m_drawsBackground = draws;
    update();
}

void ClipView::setPansWithGestures(bool pans)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (pans == m_pansWithGestures)
        return;
    m_pansWithGestures = pans;
    // The scroll area grabs the pan gesture on the viewport it is given; before that
    // there is nothing to change.
    if (!scrollView())
        return;
    if (pans)
        grabGesture(Qt::PanGesture);
    else
        ungrabGesture(Qt::PanGesture);
}

void ClipView::noteBounds()
{
    auto now = bounds();
    if (m_settingOrigin || now == m_lastBounds)
        return;
    m_lastBounds = now;
    if (m_postsBoundsChanged)
        Q_EMIT boundsDidChange();
}

ScrollView::ScrollView(QWidget* parent)
    : QScrollArea(parent)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    setWidgetResizable(false);
    setContentView(new ClipView);
    followScrollBar(horizontalScrollBar(), true);
    followScrollBar(verticalScrollBar(), false);
    showOrHideScrollBarsLater(horizontalScrollBar());
    showOrHideScrollBarsLater(verticalScrollBar());
}

namespace {

// The scroll area's own slot that shows or hides the scroll bars for their ranges.
QMetaMethod showOrHideScrollBarsSlot()
{
    static const QMetaMethod slot = [] {
        const int index = QAbstractScrollArea::staticMetaObject.indexOfSlot("_q_showOrHideScrollBars()");
        return index >= 0 ? QAbstractScrollArea::staticMetaObject.method(index) : QMetaMethod();
    }();
    return slot;
}

}

void ScrollView::showOrHideScrollBarsLater(QScrollBar* bar)
{
    // The area shows or hides a bar after each change of its range through a queued call,
    // which copies the range into a new event every time, and a document resized every
    // frame (a zoom) changes it every frame. The same later call comes from a request
    // kept for it instead. Where the slot is not found, the area's own call stays.
    if (!showOrHideScrollBarsSlot().isValid())
        return;
    if (!QObject::disconnect(bar, SIGNAL(rangeChanged(int,int)), this, SLOT(_q_showOrHideScrollBars())))
        return;
    connect(bar, &QAbstractSlider::rangeChanged, this, [this] { m_showOrHideScrollBars.post(this); });
}

void ScrollView::customEvent(QEvent* event)
{
    if (m_showOrHideScrollBars.take(event)) {
        showOrHideScrollBarsSlot().invoke(this, Qt::DirectConnection);
        return;
    }
    QScrollArea::customEvent(event);
}

void ScrollView::followScrollBar(QScrollBar* bar, bool horizontal)
{
    // Every user scroll is a slider action whose new position is not yet the value:
    // it is taken back and handed to the clip view's scrollTo instead.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, horizontal](int) {
        int proposed = bar->sliderPosition();
        bar->setSliderPosition(bar->value());
        auto* clip = contentView();
        if (!clip || !widget())
            return;
        auto origin = clip->bounds().origin;
        (horizontal ? origin.x : origin.y) = proposed;
        clip->scrollTo(origin);
    });
}

DrawnDocument* ScrollView::drawnDocument() const
{
    return dynamic_cast<DrawnDocument*>(widget());
}

bool ScrollView::updateDrawnOffset()
{
    auto* clip = contentView();
    if (!clip)
        return false;
    const geometry::Point offset = drawnDocument() ? geometry::Point(horizontalScrollBar()->value(), verticalScrollBar()->value()) : geometry::Point();
    if (offset == clip->m_drawnOffset)
        return false;
    clip->m_drawnOffset = offset;
    if (auto* document = drawnDocument())
        document->drawnOffsetDidChange();
    return true;
}

void ScrollView::scrollContentsBy(int dx, int dy)
{
    if (!drawnDocument()) {
        QScrollArea::scrollContentsBy(dx, dy);
        return;
    }
    // The document stays where it is and draws from the new offset.
    if (updateDrawnOffset())
        if (auto* clip = contentView())
            clip->noteBounds();
}

ClipView* ScrollView::contentView() const
{
    return qobject_cast<ClipView*>(viewport());
}

void ScrollView::setDocumentView(QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // The area filters its document's events through eventFilter from here on.
    setWidget(view);
    updateDrawnOffset();
    if (auto* document = widget(); document && drawnDocument())
        document->move(0, 0);
    if (auto* clip = contentView())
        clip->noteBounds();
}

void ScrollView::setContentView(ClipView* clipView)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // Replacing the viewport deletes the old one with its children: the document
    // view is taken out first and put back.
    QWidget* document = takeWidget();
    setViewport(clipView);
    if (!clipView->pansWithGestures())
        clipView->ungrabGesture(Qt::PanGesture);
    if (document)
        setDocumentView(document);
    clipView->noteBounds();
}

bool ScrollView::viewportEvent(QEvent* event)
{
    auto* clip = contentView();
    if (event->type() == QEvent::Paint && clip) {
        if (clip->drawsBackground()) {
            QPainter painter(clip);
            painter.fillRect(clip->rect(), clip->backgroundColor());
        }
        return true;
    }
    bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && clip)
        clip->noteBounds();
    return handled;
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Move && drawnDocument()) {
        // The area places its document at minus the scroll bars' values after every change
        // of their ranges; a drawn document stays at the clip view's origin.
        const auto& offset = contentView()->m_drawnOffset;
        if (offset != geometry::Point() && widget()->pos() == QPoint(-int(offset.x), -int(offset.y))) {
            widget()->move(0, 0);
            return handled;
        }
    }
    if (watched == widget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        if (auto* clip = contentView())
            clip->noteBounds();
    }
    return handled;
}

}
