#pragma once

#include <QProgressBar>
#include <QTimer>

namespace tavro {

// A progress indicator that knows whether it animates: `isAnimating` stays in step with
// every start and stop. As a bar it is indeterminate while animating; as a spinner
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

    // Whether the drawn animation runs now.
    bool isAnimationRunning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startPlatformAnimation();
    void stopPlatformAnimation();

    Style m_style = Style::bar;
    bool m_isAnimating = false;
    QTimer m_spin;
    int m_phase = 0;
};

}
