#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"

#include "Internal/Extension/Thread.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {
constexpr int spokes = 12;
// One turn a second.
constexpr int spinInterval = 1000 / spokes;
// Qt's bar counts in integers: the determinate range is shown in this many steps.
constexpr int determinateSteps = 1000;
}

ProgressIndicator::ProgressIndicator(QWidget* parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
    showDeterminateValue();
    m_spin.setInterval(spinInterval);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % spokes;
        update();
    });
}

void ProgressIndicator::setIndicatorStyle(Style style)
{
    if (style == m_style)
        return;
    stopPlatformAnimation();
    m_style = style;
    if (m_isAnimating)
        startPlatformAnimation();
    updateGeometry();
    update();
}

void ProgressIndicator::setIsAnimating(bool animating, const char* file, unsigned line)
{
    internal::assertMainThread(file, line);
    m_isAnimating = animating;
    if (animating)
        startPlatformAnimation();
    else
        stopPlatformAnimation();
}

void ProgressIndicator::startAnimation(QObject*)
{
    setIsAnimating(true);
}

void ProgressIndicator::stopAnimation(QObject*)
{
    setIsAnimating(false);
}

bool ProgressIndicator::isAnimationRunning() const
{
    return m_style == Style::spinning ? m_spin.isActive() : minimum() == 0 && maximum() == 0;
}

void ProgressIndicator::startPlatformAnimation()
{
    if (m_style == Style::spinning)
        m_spin.start();
    else
        setRange(0, 0); // Qt's busy bar
}

void ProgressIndicator::stopPlatformAnimation()
{
    m_spin.stop();
    if (m_style == Style::bar)
        showDeterminateValue();
    update();
}

void ProgressIndicator::setMinValue(double value)
{
    internal::assertMainThread(__FILE__, __LINE__);
    m_minValue = value;
    // A busy bar keeps Qt's empty range until its animation stops.
    if (!isAnimationRunning() || m_style == Style::spinning)
        showDeterminateValue();
}

void ProgressIndicator::setMaxValue(double value)
{
    internal::assertMainThread(__FILE__, __LINE__);
    m_maxValue = value;
    // A busy bar keeps Qt's empty range until its animation stops.
    if (!isAnimationRunning() || m_style == Style::spinning)
        showDeterminateValue();
}

void ProgressIndicator::setDoubleValue(double value)
{
    internal::assertMainThread(__FILE__, __LINE__);
    m_doubleValue = value;
    // A busy bar keeps Qt's empty range until its animation stops.
    if (!isAnimationRunning() || m_style == Style::spinning)
        showDeterminateValue();
}

void ProgressIndicator::showDeterminateValue()
{
    const double span = m_maxValue - m_minValue;
    double fraction = span > 0 ? (m_doubleValue - m_minValue) / span : 0;
    if (!(fraction >= 0))
        fraction = 0;
    setRange(0, determinateSteps);
    setValue(static_cast<int>(std::lround(std::min(fraction, 1.0) * determinateSteps)));
}

QSize ProgressIndicator::sizeHint() const
{
    return m_style == Style::spinning ? QSize(32, 32) : QProgressBar::sizeHint();
}

void ProgressIndicator::paintEvent(QPaintEvent* event)
{
    if (m_style == Style::bar) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    QPen pen(color, std::max(1.5, side / 12), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke at the phase is the darkest; the ones behind it fade out. A stopped spinner is faint.
        int age = (m_phase - spoke + spokes) % spokes;
        color.setAlphaF(m_spin.isActive() ? 1.0 - 0.75 * age / spokes : 0.3);
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / spokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.restore();
    }
}

}
