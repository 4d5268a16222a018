#include "Studio/UI/View/Timeline/TimelineHeadView.hpp"

#include "Studio/UI/Component/Color.hpp"

#include <QPainter>

#include <cmath>

namespace studio {

namespace {

namespace HeadMetric {
constexpr double headWidth = 7;
constexpr double headHeight = 11;
}

namespace HeadColor {
const QColor& border() { return studio::Color::deepYellow(); }
const QColor& background()
{
    static const QColor color = studio::Color::withAlpha(studio::Color::deepYellow(), 0.25);
    return color;
}
}

double length(QPointF vector) { return std::hypot(vector.x(), vector.y()); }

}

void appendArc(QPainterPath& path, QPointF corner, QPointF toward, double radius)
{
    const QPointF start = path.currentPosition();
    const QPointF in = start - corner;
    const QPointF out = toward - corner;
    const double inLength = length(in);
    const double outLength = length(out);
    const double cross = in.x() * out.y() - in.y() * out.x();
    if (radius <= 0 || inLength == 0 || outLength == 0 || std::abs(cross) < 1e-12 * inLength * outLength) {
        path.lineTo(corner);
        return;
    }
    const QPointF u = in / inLength;
    const QPointF v = out / outLength;
    // The angle at the corner, and the arc's sweep, its supplement.
    const double angle = std::acos(std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0));
    const double distance = radius / std::tan(angle / 2);
    const QPointF first = corner + u * distance;
    const QPointF second = corner + v * distance;
    // A cubic standing for the circular arc: its handles lie on the tangents.
    const double handle = 4.0 / 3.0 * std::tan((M_PI - angle) / 4) * radius;
    path.lineTo(first);
    path.cubicTo(first - u * handle, second - v * handle, second);
}

void TimelineHeadView::draw(QPainter& painter, const petrin::Rect&)
{
    const auto b = bounds();
    if (m_pathSize != b.size) {
        const double x = b.origin.x + (b.size.width - HeadMetric::headWidth) / 2;
        const QRectF head = QRectF(x, 0, HeadMetric::headWidth, HeadMetric::headHeight).adjusted(0.5, 0.5, -0.5, -0.5);
        const double width = head.width();
        QPainterPath path;
        const QPointF tip(head.center().x(), head.bottom());
        path.moveTo(tip);
        appendArc(path, QPointF(head.left(), head.bottom() - width / 2), head.topLeft(), 1);
        appendArc(path, head.topLeft(), head.topRight(), 1);
        appendArc(path, head.topRight(), QPointF(head.right(), head.bottom() - width / 2), 1);
        appendArc(path, QPointF(head.right(), head.bottom() - width / 2), tip, 1);
        path.closeSubpath();
        path.moveTo(tip);
        path.lineTo(head.center().x(), b.size.height - head.height() + head.bottom());
        m_path = path;
        m_pathSize = b.size;
    }
    // Made once: a brush or pen made from a colour allocates, and the head is drawn every frame.
    static const QBrush fill(HeadColor::background());
    static const QPen stroke(HeadColor::border(), 1);
    painter.fillPath(m_path, fill);
    painter.strokePath(m_path, stroke);
}

}
