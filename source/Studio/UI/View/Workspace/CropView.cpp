// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Studio/UI/View/Workspace/CropView.hpp"

#include "Petrin/AppKit/Geometry.Qt.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// A rectangle grown by `d` on every side (inset by −d), never null.
QRectF grown(const petrin::Rect& rect, double d)
{
    return QRectF(rect.minX() - d, rect.minY() - d, rect.width() + 2 * d, rect.height() + 2 * d);
}

// Where the video lies, in `view`'s coordinates: the player view's video bounds, or
// its whole frame while the bounds lag behind a resize (or show no frame yet).
std::optional<QRectF> videoRect(const platform::ui::PlayerView& video, const QWidget& view)
{
    const QRectF frame = video.geometry();
    const QRectF bounds = video.videoBounds();
    const bool lags = std::abs(frame.width() - bounds.width()) > 1 || std::abs(frame.height() - bounds.height()) > 1;
    if (!lags)
        return petrin::toQt(convertRect(petrin::fromQt(bounds), video, view));
    if (const QWidget* parent = video.parentWidget())
        return petrin::toQt(convertRect(petrin::fromQt(frame), *parent, view));
    return petrin::toQt(convertRect(petrin::fromQt(QRectF(QPointF(), frame.size())), video, view));
}

}

CropView::CropView(QWidget* parent)
    : SelectorView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

CropView::~CropView()
{
    QObject::disconnect(m_harkline);
}

void CropView::setSelection(std::optional<Selector::Selection> selection)
{
    const auto previous = this->selection();
    SelectorView::setSelection(std::move(selection));
    if (this->selection() == previous)
        return;
    const auto& current = this->selection();
    setPlayer(current && current->ui ? current->ui->video() : nullptr);
}

void CropView::setPlayer(platform::ui::PlayerView* player)
{
    if (player == m_player.data())
        return;
    QObject::disconnect(m_harkline);
    m_harkline = {};
    m_player = player;
    if (!player)
        return;
    m_lastBounds = player->videoBounds();
    m_harkline = connect(player, &platform::ui::PlayerView::videoBoundsChanged, this, [this](const QRectF& bounds) {
        if (bounds == m_lastBounds)
            return;
        m_lastBounds = bounds;
        QWidget::update();
    });
    QWidget::update();
}

double CropView::handleLength(const petrin::Size& size)
{
    const double shorter = std::min(size.width, size.height);
    return std::min(std::floor(shorter * 0.5 - 1) + Metric::handleWidth, Metric::handleLength);
}

petrin::Rect CropView::roundedRect(const petrin::Rect& rect)
{
    const double x1 = std::round(rect.minX());
    const double y1 = std::round(rect.minY());
    const double x2 = std::round(rect.maxX());
    const double y2 = std::round(rect.maxY());
    return petrin::Rect::make(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

void CropView::paintEvent(QPaintEvent*)
{
    if (!selection())
        return;
    const auto& current = *selection();
    const double t = Metric::handleWidth;
    const double b = Metric::borderWidth;
    const petrin::Rect s = roundedRect(current.scaled());
    const double length = handleLength(s.size);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (const auto* video = current.ui ? current.ui->video() : nullptr) {
        QPainterPath shield;
        shield.setFillRule(Qt::OddEvenFill);
        shield.addRect(*videoRect(*video, *this));
        shield.addRect(grown(s, b));
        painter.fillPath(shield, Color::shield());
    }

    QPainterPath border;
    border.addRect(grown(s, b * 0.5));
    if (interaction() == Selector::Interaction::resize) {
        const auto column = roundedRect(petrin::Rect::make(s.minX() + s.width() / 3, s.minY(), s.width() / 3, s.height()));
        const auto row = roundedRect(petrin::Rect::make(s.minX(), s.minY() + s.height() / 3, s.width(), s.height() / 3));
        border.addRect(grown(column, b * 0.5));
        border.addRect(grown(row, b * 0.5));
    }
    painter.strokePath(border, QPen(Color::outline(), b + 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.strokePath(border, QPen(Color::border(), b, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    const double minX = s.minX();
    const double minY = s.minY();
    const double maxX = s.maxX();
    const double maxY = s.maxY();
    QPainterPath handles;
    for (const QRectF& arm : {
             QRectF(minX - t, minY - t, length, t), QRectF(minX - t, minY - t, t, length),
             QRectF(maxX + t - length, minY - t, length, t), QRectF(maxX, minY - t, t, length),
             QRectF(maxX + t - length, maxY, length, t), QRectF(maxX, maxY + t - length, t, length),
             QRectF(minX - t, maxY, length, t), QRectF(minX - t, maxY + t - length, t, length)}) {
        handles.addRect(arm);
    }
    handles.setFillRule(Qt::WindingFill);
    painter.fillPath(handles, Color::border());
}

}
