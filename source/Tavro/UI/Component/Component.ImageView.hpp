#pragma once

#include <QLabel>

namespace tavro {

// An image that forms a window's background: a press on it moves the window, through
// the window manager's own move, as a press on a title bar would. Main thread only.
class BackgroundImageView : public QLabel {
    Q_OBJECT

public:
    explicit BackgroundImageView(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}
