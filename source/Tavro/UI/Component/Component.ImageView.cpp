#include "Tavro/UI/Component/Component.ImageView.hpp"

#include <QMouseEvent>
#include <QWindow>

namespace tavro {

BackgroundImageView::BackgroundImageView(QWidget* parent)
    : QLabel(parent)
{
}

void BackgroundImageView::mousePressEvent(QMouseEvent* event)
{
    auto* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

}
