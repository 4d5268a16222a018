#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Stack.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace tavro {

void ScreenSelectorToolsetItemStackView::paintEvent(QPaintEvent* /*event*/)
{
    auto const views = arrangedSubviews();
    if (views.size() < 2)
        return;
    bool const horizontal = orientation() == platform::ui::StackOrientation::horizontal;
    QPainterPath path;
    for (std::size_t index = 0; index + 1 < views.size(); ++index) {
        auto* view = views[index];
        if (view->isHidden())
            continue;
        // Half a pixel past the frame's far edge, so the line fills the column after it.
        QRectF const frame = view->geometry();
        if (horizontal) {
            path.moveTo(frame.x() + frame.width() + 0.5, frame.y());
            path.lineTo(frame.x() + frame.width() + 0.5, frame.y() + frame.height());
        } else {
            path.moveTo(frame.x(), frame.y() + frame.height() + 0.5);
            path.lineTo(frame.x() + frame.width(), frame.y() + frame.height() + 0.5);
        }
    }
    if (path.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.025f));
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}
