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
    auto* area = scrollView();
    if (!area || !area->widget())
        return;
    const QSize document = area->documentSize();
    double maxX = std::max(0, document.width() - width());
    double maxY = std::max(0, document.height() - height());
    setBoundsOrigin({std::clamp(point.x, 0.0, maxX), std::clamp(point.y, 0.0, maxY)});
}

void ClipView::setBoundsOrigin(geometry::Point point)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* area = scrollView();
    if (!area || !area->widget())
        return;
    if (area->drawnDocument()) {
        area->setDrawnOrigin(point);
        return;
    }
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
    if (m_syncScrollBars.take(event)) {
        syncScrollBars();
        return;
    }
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

QSize ScrollView::documentSize() const
{
    if (auto* document = drawnDocument())
        return document->documentSize();
    return widget() ? widget()->size() : QSize();
}

void ScrollView::documentSizeDidChange()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    layoutDrawnDocument();
}

QSize ScrollView::sizeHint() const
{
    auto* document = drawnDocument();
    if (!document)
        return QScrollArea::sizeHint();
    // As the area reckons it from its document's size, here the whole document's.
    const int frame = 2 * frameWidth();
    const int line = fontMetrics().height();
    QSize size = document->documentSize() + QSize(frame, frame);
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rheight() += horizontalScrollBar()->sizeHint().height();
    return size.boundedTo(QSize(36 * line, 24 * line));
}

void ScrollView::layoutDrawnDocument()
{
    auto* clip = contentView();
    auto* document = drawnDocument();
    if (!clip || !document)
        return;
    if (widget()->size() != clip->size())
        widget()->resize(clip->size());
    // Bars still behind the offset are put at it first, so that a narrower range bounds
    // the offset rather than their older values.
    if (m_syncScrollBars.isPosted())
        syncScrollBars();
    const QSize size = document->documentSize();
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - clip->width()));
    horizontalScrollBar()->setPageStep(clip->width());
    verticalScrollBar()->setRange(0, std::max(0, size.height() - clip->height()));
    verticalScrollBar()->setPageStep(clip->height());
}

void ScrollView::setDrawnOrigin(geometry::Point origin)
{
    auto* clip = contentView();
    const QSize size = documentSize();
    const geometry::Point offset(std::clamp<double>(std::lround(origin.x), 0, std::max(0, size.width() - clip->width())),
        std::clamp<double>(std::lround(origin.y), 0, std::max(0, size.height() - clip->height())));
    if (offset != clip->m_drawnOffset) {
        clip->m_drawnOffset = offset;
        drawnDocument()->drawnOffsetDidChange();
        // A scroll bar's change of value has Qt's accessibility look the bar up, which
        // allocates: the bars follow once a turn, whatever the number of scroll steps.
        m_syncScrollBars.post(this);
    }
    clip->noteBounds();
}

void ScrollView::syncScrollBars()
{
    auto* clip = contentView();
    if (!clip || !drawnDocument())
        return;
    // Their changes come back through scrollContentsBy with the offset they already show.
    horizontalScrollBar()->setValue(static_cast<int>(clip->m_drawnOffset.x));
    verticalScrollBar()->setValue(static_cast<int>(clip->m_drawnOffset.y));
}

void ScrollView::scrollContentsBy(int dx, int dy)
{
    auto* clip = contentView();
    auto* document = drawnDocument();
    if (!document || !clip) {
        QScrollArea::scrollContentsBy(dx, dy);
        return;
    }
    // The document stays where it is and draws from the new offset of the bar that moved;
    // the other may still be behind the offset (syncScrollBars).
    geometry::Point offset = clip->m_drawnOffset;
    if (dx != 0)
        offset.x = horizontalScrollBar()->value();
    if (dy != 0)
        offset.y = verticalScrollBar()->value();
    if (offset == clip->m_drawnOffset)
        return;
    clip->m_drawnOffset = offset;
    document->drawnOffsetDidChange();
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
    layoutDrawnDocument();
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

bool ScrollView::event(QEvent* event)
{
    if (drawnDocument() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange)) {
        // The area's own handling would take the scroll bars' ranges from the widget.
        const bool handled = QAbstractScrollArea::event(event);
        layoutDrawnDocument();
        return handled;
    }
    return QScrollArea::event(event);
}

void ScrollView::resizeEvent(QResizeEvent* event)
{
    if (!drawnDocument()) {
        QScrollArea::resizeEvent(event);
        return;
    }
    QAbstractScrollArea::resizeEvent(event);
    layoutDrawnDocument();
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
    if (event->type() == QEvent::Resize && clip) {
        layoutDrawnDocument();
        clip->noteBounds();
    }
    return handled;
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // The area's own filter takes the scroll bars' ranges from a resized document widget;
    // a drawn document's come from its documentSize.
    const bool drawn = watched == widget() && drawnDocument();
    bool handled = drawn ? QAbstractScrollArea::eventFilter(watched, event) : QScrollArea::eventFilter(watched, event);
    if (drawn && event->type() == QEvent::Move) {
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
