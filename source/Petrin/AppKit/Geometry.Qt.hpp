#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Conversions between our geometry values and Qt's, for view code only: system
// code computes with petrin values and meets Qt at the widget edge. Neither side
// flips coordinates; both name a y axis that points down.
namespace petrin {

inline QPointF toQt(Point p) { return {p.x, p.y}; }
inline QSizeF toQt(Size s) { return {s.width, s.height}; }
inline QRectF toQt(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

inline Point fromQt(const QPointF& p) { return {p.x(), p.y()}; }
inline Size fromQt(const QSizeF& s) { return {s.width(), s.height()}; }
inline Rect fromQt(const QRectF& r) { return Rect::make(r.x(), r.y(), r.width(), r.height()); }

}
