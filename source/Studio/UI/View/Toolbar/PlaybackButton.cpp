#include "Studio/UI/View/Toolbar/PlaybackButton.hpp"

#include <QPainter>

namespace studio {

QSize PlaybackButton::sizeHint() const
{
    // The image with a little room around it, as a borderless image button has.
    return iconSize() + QSize(8, 8);
}

void PlaybackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect frame(QPoint(), iconSize());
    frame.moveCenter(rect().center());
    shownImage().paint(&painter, frame, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}
