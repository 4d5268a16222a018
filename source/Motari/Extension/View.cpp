#include "Motari/Extension/View.hpp"

#include "Motari/Layer/Layer.hpp"

#include <QWidget>

#include <cmath>

namespace motari {

double alphaValue(const QWidget& view)
{
    auto const layer = Layer::of(&view);
    return layer ? layer->opacity() : 1;
}

void setAlphaValue(QWidget& view, double alpha)
{
    Layer::attach(&view)->setOpacity(alpha);
}

petrin::Rect frame(const QWidget& view)
{
    if (auto const layer = Layer::of(&view))
        return {layer->position(), layer->bounds().size};
    QRect const geometry = view.geometry();
    return petrin::Rect::make(geometry.x(), geometry.y(), geometry.width(), geometry.height());
}

void setFrame(QWidget& view, const petrin::Rect& frame)
{
    if (auto const layer = Layer::of(&view)) {
        petrin::Rect bounds = layer->bounds();
        bounds.size = frame.size;
        layer->setPosition(frame.origin);
        layer->setBounds(bounds);
        return;
    }
    view.setGeometry(static_cast<int>(std::lround(frame.origin.x)), static_cast<int>(std::lround(frame.origin.y)),
        static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
}

}
