#pragma once

#include <QColor>
#include <QSplitter>

namespace platform::ui {

// AppKit's split view over QSplitter: vertical means the dividers are vertical (panes
// side by side), as in AppKit. Its handles paint dividerColor(). Main thread only.
class SplitView : public QSplitter {
    Q_OBJECT

public:
    explicit SplitView(QWidget* parent = nullptr);

    bool isVertical() const { return orientation() == Qt::Horizontal; }
    void setVertical(bool vertical);
    int dividerThickness() const { return handleWidth(); }
    void setDividerThickness(int thickness) { setHandleWidth(thickness); }
    // The palette's mid colour unless a subclass says otherwise.
    virtual QColor dividerColor() const;

protected:
    QSplitterHandle* createHandle() override;
};

}
