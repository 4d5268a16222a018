#include "Tavro/UI/View/Document/View.Document.Panel.hpp"

#include <QPainter>

namespace tavro {

QColor PanelSplitView::dividerColor() const
{
    return Qt::black;
}

void PanelStackView::paintEvent(QPaintEvent*)
{
    // Every band is painted on every paint, whatever part is dirty.
    QPainter painter(this);
    const bool vertical = orientation() == platform::ui::StackOrientation::vertical;
    const QRectF bounds = rect();
    const double gap = spacing();
    const QSizeF band = vertical ? QSizeF(bounds.width(), gap) : QSizeF(gap, bounds.height());
    for (QWidget* view : arrangedSubviews()) {
        if (view->isHidden())
            continue;
        // QRectF edges: QRect's right() and bottom() are one pixel short.
        const QRectF frame = view->geometry();
        const QPointF corner = vertical ? QPointF(frame.left(), frame.bottom()) : QPointF(frame.right(), frame.top());
        painter.fillRect(QRectF(corner, band), Qt::black);
    }
}

}
