#pragma once

#include "Studio/UI/View/View.hpp"

#include <QPainterPath>

namespace studio {

// The play head: a pointed marker at the top and a line from its tip down through the
// tracks. Its path is made once per size. Main thread only.
class TimelineHeadView : public View {
public:
    petrin::Size intrinsicContentSize() const override { return {9, noIntrinsicMetric}; }
    bool drawsContent() const override { return true; }
    // The line's end reaches past the bottom, so the head is cut; nine points wide and
    // drawn every frame, it is cut by the scratch layer rather than by a clip that allocates.
    bool prefersLayerToClip() const override { return true; }
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

private:
    QPainterPath m_path;
    petrin::Size m_pathSize {-1, -1};
};

// Appends to `path` a line from its current point toward `corner`, rounded there by an
// arc of `radius` tangent to the lines current point–corner and corner–`toward`; the
// path ends where the arc meets the second line. Collinear points give a line to the corner.
void appendArc(QPainterPath& path, QPointF corner, QPointF toward, double radius);

}
