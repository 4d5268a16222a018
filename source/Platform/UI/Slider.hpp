#pragma once

#include "Platform/UI/Control.hpp"

#include <QPoint>
#include <QSlider>

#include <memory>

namespace platform::ui {

class Slider;

// What runs around every drag of a slider's knob: startTracking when the user presses
// the knob, stopTracking once the user lets go. Subclasses hook in before or after the
// base. Owned by its slider. Main thread only.
class SliderCell {
public:
    virtual ~SliderCell() = default;

    // The slider this cell belongs to; null before it is given to one.
    Slider* controlView() const { return m_controlView; }

    // Points are in the slider's coordinates. Answers whether tracking goes on.
    virtual bool startTracking(QPoint point, QWidget* view);
    virtual void stopTracking(QPoint last, QPoint current, QWidget* view, bool mouseIsUp);

private:
    friend class Slider;
    Slider* m_controlView = nullptr;
};

// A slider over a range of doubles. Qt's slider counts whole steps, so the knob moves
// over `steps` positions between the ends: a value set from code reads back exactly
// (the knob only shows the nearest step); a value the user drags to lands on a step,
// with both ends exact. The action goes while the user drags when continuous, else
// once the knob is let go. Main thread only.
class Slider : public QSlider, public Control {
    Q_OBJECT

public:
    static constexpr int steps = 10'000;

    explicit Slider(QWidget* parent = nullptr);
    ~Slider() override;

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);

    double doubleValue() const override { return m_value; }
    void setDoubleValue(double value) override;
    std::any objectValue() const override { return m_value; }
    void setObjectValue(std::any value) override;

    // Evenly spaced marks along the track; 0 draws none.
    int numberOfTickMarks() const { return m_numberOfTickMarks; }
    void setNumberOfTickMarks(int count);

    SliderCell& cell() const { return *m_cell; }
    void setCell(std::unique_ptr<SliderCell> cell);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showValue();
    double valueAt(int step) const;

    std::unique_ptr<SliderCell> m_cell;
    double m_minValue = 0;
    double m_maxValue = 1;
    double m_value = 0;
    int m_numberOfTickMarks = 0;
    bool m_showing = false;
    QPoint m_startPoint;
    QPoint m_lastPoint;
    QPoint m_currentPoint;
};

}
