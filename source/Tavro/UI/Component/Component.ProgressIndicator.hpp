#pragma once

#include <QProgressBar>
#include <QTimer>

namespace tavro {

// A progress indicator that knows whether it animates: `isAnimating` stays in step with
// every start and stop. As a bar it is indeterminate while animating and shows
// `doubleValue` within `minValue`…`maxValue` (0…100 at first) otherwise; as a spinner
// it paints its own turning spokes. Main thread only, checked on every change.
class ProgressIndicator : public QProgressBar {
    Q_OBJECT

public:
    enum class Style { bar, spinning };

    explicit ProgressIndicator(QWidget* parent = nullptr);

    Style indicatorStyle() const { return m_style; }
    void setIndicatorStyle(Style style);

    bool isAnimating() const { return m_isAnimating; }
    // Starts or stops the animation, also when the value is the same again.
    void setIsAnimating(bool animating, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
    void startAnimation(QObject* sender);
    void stopAnimation(QObject* sender);

    // The determinate bar's range and value, kept across animation starts and stops; the
    // value is shown clamped to the range.
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);

    // Whether the drawn animation runs now.
    bool isAnimationRunning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startPlatformAnimation();
    void stopPlatformAnimation();
    // The range and value on Qt's integer bar.
    void showDeterminateValue();

    Style m_style = Style::bar;
    bool m_isAnimating = false;
    QTimer m_spin;
    int m_phase = 0;
    double m_minValue = 0;
    double m_maxValue = 100;
    double m_doubleValue = 0;
};

}
