#include "Studio/UI/View/Toolbar/PlaybackProgressView.hpp"

#include "Studio/UI/Component/TimeString.hpp"

#include <QPainter>

#include <cmath>

namespace studio {

PlaybackProgressView::PlaybackProgressView(QWidget* parent)
    : QWidget(parent)
    , m_labelString(TimeString::make(std::nullopt, std::nullopt, QColor(238, 238, 238), QColor(102, 102, 102)))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PlaybackProgressView::~PlaybackProgressView() = default;

void PlaybackProgressView::setTime(double time)
{
    m_time = time;
    m_labelString->setTime(time);
    updateGeometry();
    update();
}

QSize PlaybackProgressView::sizeHint() const
{
    const auto size = m_labelString->size();
    return QSize(int(std::ceil(size.width)), int(std::ceil(size.height)));
}

void PlaybackProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_labelString->draw(painter, petrin::Point {0, -1});
}

}
