#pragma once

#include "Platform/Geometry/Geometry.hpp"
#include "Platform/UI/KeptEvent.hpp"

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace platform::ui {

class ScrollView;

// A document view that draws whatever part of it is visible from where it stands. The
// scroll view neither moves nor resizes it: it keeps the clip view's size, and the
// scroll's offset is handed to it (ClipView::drawnOffset), so that its own point p shows
// the document's point p + offset. The scroll bars take their ranges from documentSize.
// Qt moving or resizing a widget far larger than its viewport reckons regions and asks
// for a repaint on every scroll or zoom step; a drawn document repaints what it shows
// instead.
class DrawnDocument {
public:
    virtual ~DrawnDocument() = default;
    // The size of the whole document, of which the widget shows the clip view's part. A
    // change is told to the scroll view (ScrollView::documentSizeDidChange).
    virtual QSize documentSize() const = 0;
    // The clip view's drawnOffset changed.
    virtual void drawnOffsetDidChange() = 0;
};

// The viewport of a ScrollView, through which it scrolls its document view. Its bounds
// are the visible rectangle in the document view's coordinates. Every scroll the user
// makes (wheel, keys, scroll bars) passes through the overridable scrollTo, so a
// subclass can refuse or change it; setBoundsOrigin moves the visible rectangle
// directly. Main thread only.
class ClipView : public QWidget {
    Q_OBJECT

public:
    explicit ClipView(QWidget* parent = nullptr);

    QWidget* documentView() const;
    ScrollView* scrollView() const;
    geometry::Rect bounds() const;
    // The part of the scroll a DrawnDocument draws itself instead of being moved by it;
    // zero for other documents.
    geometry::Point drawnOffset() const { return m_drawnOffset; }
    // Scrolls the visible rectangle's origin to `point`, kept inside the document.
    virtual void scrollTo(geometry::Point point);
    // Moves the visible origin to `point`, without asking scrollTo. The scroll bars
    // cannot show more than the document, so the origin stays inside it.
    void setBoundsOrigin(geometry::Point point);

    // True by default: boundsDidChange follows every change of the visible origin or size.
    bool postsBoundsChangedNotifications() const { return m_postsBoundsChanged; }
    void setPostsBoundsChangedNotifications(bool posts) { m_postsBoundsChanged = posts; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(QColor color);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    // True by default: a touch pan over the clip view scrolls, as Qt's scroll area does
    // it — straight through the scroll bars, past scrollTo. A clip view that must see
    // every scroll turns it off; Qt then also stops passing each event of the document
    // through its gesture recognizers.
    bool pansWithGestures() const { return m_pansWithGestures; }
    void setPansWithGestures(bool pans);

Q_SIGNALS:
    void boundsDidChange();

private:
    friend class ScrollView;
    void noteBounds();

    bool m_postsBoundsChanged = true;
    QColor m_backgroundColor;
    bool m_drawsBackground = true;
    bool m_pansWithGestures = true;
    geometry::Rect m_lastBounds;
    geometry::Point m_drawnOffset;
    bool m_settingOrigin = false;
};

// A scroll area whose viewport is a ClipView. The document view keeps the size it
// gives itself (the area does not resize it). Main thread only.
class ScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollView(QWidget* parent = nullptr);

    QWidget* documentView() const { return widget(); }
    // Deletes the document view it replaces, as QScrollArea::setWidget does.
    void setDocumentView(QWidget* view);
    ClipView* contentView() const;
    // Takes `clipView` as the viewport, keeping the document view.
    void setContentView(ClipView* clipView);
    QColor backgroundColor() const { return contentView()->backgroundColor(); }
    void setBackgroundColor(QColor color) { contentView()->setBackgroundColor(std::move(color)); }
    bool drawsBackground() const { return contentView()->drawsBackground(); }
    void setDrawsBackground(bool draws) { contentView()->setDrawsBackground(draws); }
    // The size scrolled through: a drawn document's documentSize, else the document
    // view's size.
    QSize documentSize() const;
    // A drawn document's size changed: the scroll bars' ranges follow it.
    void documentSizeDidChange();
    QSize sizeHint() const override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    friend class ClipView;
    void followScrollBar(class QScrollBar* bar, bool horizontal);
    void showOrHideScrollBarsLater(class QScrollBar* bar);
    DrawnDocument* drawnDocument() const;
    // Hands a drawn document the scroll bars' offset; true when it changed.
    bool updateDrawnOffset();
    // Keeps a drawn document at the clip view's size and the scroll bars' ranges at its
    // documentSize (the area would take them from the widget's size).
    void layoutDrawnDocument();
    // Moves a drawn document's offset to `origin`, kept inside it; the scroll bars show
    // it from the next turn of the event loop.
    void setDrawnOrigin(geometry::Point origin);
    // Puts the scroll bars at a drawn document's offset, if they were not yet.
    void syncScrollBars();

    KeptEvent m_showOrHideScrollBars;
    KeptEvent m_syncScrollBars;
};

}
