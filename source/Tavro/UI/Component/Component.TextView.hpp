#pragma once

#include <QTextEdit>

namespace tavro {

// A text view whose size hint is its laid-out text at its current width, so that a
// layout sizes it to its content: every edit and every change of width asks the
// layout again. It never scrolls. Main thread only.
class TextView : public QTextEdit {
    Q_OBJECT

public:
    explicit TextView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}
