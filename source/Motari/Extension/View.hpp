#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

class QWidget;

namespace motari {

// A view's model values as animations set them. With a layer they live in the
// layer's model (the widget shows them when no animation runs); without one the
// frame is the widget's geometry and the alpha value 1.

// The widget's opacity; setting it gives the widget a layer.
double alphaValue(const QWidget& view);
void setAlphaValue(QWidget& view, double alpha);

// The widget's rectangle in its parent (origin top-left, y down).
petrin::Rect frame(const QWidget& view);
void setFrame(QWidget& view, const petrin::Rect& frame);

}
