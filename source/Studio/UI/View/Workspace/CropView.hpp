#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Studio/UI/View/Workspace/SelectorView.hpp"

#include <QColor>
#include <QMetaObject>
#include <QPointer>

namespace studio {

// The crop overlay: dims the video outside the selection, outlines the selection,
// marks its corners with L-shaped handles and, while it is resized, shows the lines
// at its thirds. Transparent elsewhere; it only draws (the selector's managers take
// the mouse and the keys). Repaints when the video bounds of the selection's player
// view change. Main thread only.
class CropView : public SelectorView {
public:
    struct Color {
        static QColor shield() { return QColor::fromRgbF(0, 0, 0, 1.0 / 3.0); }
        static QColor border() { return Qt::white; }
        static QColor outline() { return QColor::fromRgbF(0, 0, 0, 0.04f); }
    };
    struct Metric {
        static constexpr double borderWidth = 1;
        static constexpr double handleWidth = 3;
        static constexpr double handleLength = 20;
    };

    explicit CropView(QWidget* parent = nullptr);
    ~CropView() override;

    // Stores and repaints; a selection that differs from the previous one also follows
    // the video bounds of its player view.
    void setSelection(std::optional<Selector::Selection> selection) override;

    // The player view whose video bounds are followed, none without a selection.
    platform::ui::PlayerView* player() const { return m_player.data(); }

    // The length of each arm of a corner handle for a selection of `size`.
    static double handleLength(const petrin::Size& size);
    // The selection rectangle as drawn: its corners rounded to whole points.
    static petrin::Rect roundedRect(const petrin::Rect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setPlayer(platform::ui::PlayerView* player);

    QMetaObject::Connection m_harkline;
    QPointer<platform::ui::PlayerView> m_player;
    QRectF m_lastBounds;
};

}
