#pragma once

#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/UI/Control.hpp"

#include <chrono>

namespace platform::ui {

// Two arrows stepping a value up and down by `increment` between `minValue` and
// `maxValue`; past an end it stops there, or wraps round to the other end when
// `valueWraps`. Every step the user makes sends the action; holding an arrow steps
// again and again when `autorepeat`. Values set from code are clamped and send
// nothing. Main thread only.
class Stepper : public ControlWidget {
    Q_OBJECT

public:
    explicit Stepper(QWidget* parent = nullptr);
    ~Stepper() override;

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    bool valueWraps() const { return m_valueWraps; }
    void setValueWraps(bool wraps) { m_valueWraps = wraps; }
    bool autorepeat() const { return m_autorepeat; }
    void setAutorepeat(bool autorepeat) { m_autorepeat = autorepeat; }
    // Where a held arrow's repeats are timed: the main queue unless replaced (tests).
    void setRepeatScheduler(platform::reactive::DateSchedulerPtr scheduler) { m_repeatScheduler = std::move(scheduler); }

    double doubleValue() const override { return m_value; }
    void setDoubleValue(double value) override;
    std::any objectValue() const override { return m_value; }
    void setObjectValue(std::any value) override;

    // The value one user step up (+1) or down (−1) leads to.
    double steppedValue(int direction) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void step();
    void repeatAfter(std::chrono::milliseconds delay);
    void stopRepeating();
    QRect arrowRect(int direction) const;

    double m_minValue = 0;
    double m_maxValue = 59;
    double m_increment = 1;
    double m_value = 0;
    bool m_valueWraps = true;
    bool m_autorepeat = true;
    int m_pressed = 0;
    platform::reactive::DateSchedulerPtr m_repeatScheduler;
    platform::reactive::DisposablePtr m_repeat;
};

}
