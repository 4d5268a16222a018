#include "Platform/UI/Slider.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace platform::ui {

bool SliderCell::startTracking(QPoint, QWidget*)
{
    return true;
}

void SliderCell::stopTracking(QPoint, QPoint, QWidget*, bool)
{
}

Slider::Slider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , Control(this)
    , m_cell(std::make_unique<SliderCell>())
{
    m_cell->m_controlView = this;
    setRange(0, steps);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int step) {
        if (!m_showing)
            m_value = valueAt(step);
    });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { m_cell->startTracking(m_startPoint, this); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { m_cell->stopTracking(m_lastPoint, m_currentPoint, this, true); });
    sendsActionOnUserChange(*this, this);
}

Slider::~Slider() = default;

void Slider::setMinValue(double value)
{
    m_minValue = value;
    m_value = clampedValue(m_value, m_minValue, m_maxValue);
    showValue();
}

void Slider::setMaxValue(double value)
{
    m_maxValue = value;
    m_value = clampedValue(m_value, m_minValue, m_maxValue);
    showValue();
}

void Slider::setNumberOfTickMarks(int count)
{
    m_numberOfTickMarks = count > 0 ? count : 0;
    setTickPosition(m_numberOfTickMarks ? QSlider::TicksBelow : QSlider::NoTicks);
    setTickInterval(m_numberOfTickMarks > 1 ? steps / (m_numberOfTickMarks - 1) : 0);
}

void Slider::setDoubleValue(double value)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_value = clampedValue(value, m_minValue, m_maxValue);
    showValue();
}

void Slider::setObjectValue(std::any value)
{
    setDoubleValue(numberIn(value).value_or(m_minValue));
}

void Slider::setCell(std::unique_ptr<SliderCell> cell)
{
    if (!cell)
        return;
    m_cell = std::move(cell);
    m_cell->m_controlView = this;
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    m_startPoint = m_lastPoint = m_currentPoint = event->position().toPoint();
    QSlider::mousePressEvent(event);
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    m_lastPoint = m_currentPoint;
    m_currentPoint = event->position().toPoint();
    QSlider::mouseMoveEvent(event);
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    m_lastPoint = m_currentPoint;
    m_currentPoint = event->position().toPoint();
    QSlider::mouseReleaseEvent(event);
}

void Slider::showValue()
{
    double span = m_maxValue - m_minValue;
    int step = span > 0 ? static_cast<int>(std::lround((m_value - m_minValue) / span * steps)) : 0;
    m_showing = true;
    setValue(std::clamp(step, 0, steps));
    m_showing = false;
}

double Slider::valueAt(int step) const
{
    // The ends are returned as they are, so that a knob dragged to the end reads the bound exactly.
    if (step <= 0)
        return m_minValue;
    if (step >= steps)
        return m_maxValue;
    return m_minValue + (m_maxValue - m_minValue) * step / steps;
}

}
