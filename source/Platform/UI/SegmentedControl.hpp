#pragma once

#include "Platform/UI/Control.hpp"

#include <QSize>
#include <QString>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace platform::ui {

// A row of segments of which at most one is selected: exclusive checkable tool
// buttons in a button group. A click sends the action; selecting from code sends
// nothing. Main thread only.
class SegmentedControl : public ControlWidget {
    Q_OBJECT
    Q_PROPERTY(int selectedSegment READ selectedSegment WRITE setSelectedSegment NOTIFY selectedSegmentChanged)

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return m_segmentCount; }
    // New segments come unlabelled; segments beyond the count go (with their selection).
    void setSegmentCount(int count);
    QString label(int segment) const;
    void setLabel(const QString& label, int segment);
    // −1 when none is selected.
    int selectedSegment() const;
    // −1 (or a segment out of range) selects none.
    void setSelectedSegment(int segment);
    QSize intrinsicContentSize() const { return sizeHint(); }
    // The segment's button, null out of range.
    QToolButton* segmentButton(int segment) const;

    std::any objectValue() const override { return selectedSegment(); }
    void setObjectValue(std::any value) override;
    double doubleValue() const override { return selectedSegment(); }
    void setDoubleValue(double value) override { setSelectedSegment(static_cast<int>(value)); }

Q_SIGNALS:
    void selectedSegmentChanged();

private:
    int m_segmentCount = 0;
    int m_selected = -1;
    QButtonGroup* m_group;
    QHBoxLayout* m_layout;
};

}
