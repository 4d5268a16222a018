#include "Platform/UI/Stepper.hpp"

#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
// The pause before a held arrow repeats, then the pace of the repeats.
constexpr std::chrono::milliseconds repeatDelay { 400 };
constexpr std::chrono::milliseconds repeatInterval { 60 };
}

Stepper::Stepper(QWidget* parent)
    : ControlWidget(parent)
    , m_repeatScheduler(platform::reactive::QueueScheduler::main())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Stepper::~Stepper()
{
    stopRepeating();
}

void Stepper::setMinValue(double value)
{
    m_minValue = value;
    m_value = clampedValue(m_value, m_minValue, m_maxValue);
    update();
}

void Stepper::setMaxValue(double value)
{
    m_maxValue = value;
    m_value = clampedValue(m_value, m_minValue, m_maxValue);
    update();
}

void Stepper::setDoubleValue(double value)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_value = clampedValue(value, m_minValue, m_maxValue);
    update();
}

void Stepper::setObjectValue(std::any value)
{
    setDoubleValue(numberIn(value).value_or(m_minValue));
}

double Stepper::steppedValue(int direction) const
{
    double next = m_value + direction * m_increment;
    if (next > m_maxValue)
        return m_valueWraps ? m_minValue : m_maxValue;
    if (next < m_minValue)
        return m_valueWraps ? m_maxValue : m_minValue;
    return next;
}

QSize Stepper::sizeHint() const
{
    int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return { std::max(width, 15), std::max(2 * width, 22) };
}

QRect Stepper::arrowRect(int direction) const
{
    int half = height() / 2;
    return direction > 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
}

void Stepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int direction : { 1, -1 }) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = arrowRect(direction);
        if (m_pressed == direction)
            option.state |= QStyle::State_Sunken;
        else
            option.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        option.rect = option.rect.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(direction > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    }
}

void Stepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        ControlWidget::mousePressEvent(event);
        return;
    }
    auto point = event->position().toPoint();
    m_pressed = arrowRect(1).contains(point) ? 1 : arrowRect(-1).contains(point) ? -1 : 0;
    if (!m_pressed)
        return;
    update();
    step();
    if (m_autorepeat)
        repeatAfter(repeatDelay);
}

void Stepper::repeatAfter(std::chrono::milliseconds delay)
{
    stopRepeating();
    // The scheduler may outlive the stepper: the pending repeat holds it weakly.
    QPointer<Stepper> self(this);
    m_repeat = m_repeatScheduler->scheduleAfter(delay, [self] {
        if (!self || !self->m_pressed)
            return;
        self->step();
        self->repeatAfter(repeatInterval);
    });
}

void Stepper::stopRepeating()
{
    if (m_repeat)
        m_repeat->dispose();
    m_repeat.reset();
}

void Stepper::mouseReleaseEvent(QMouseEvent* event)
{
    stopRepeating();
    if (m_pressed) {
        m_pressed = 0;
        update();
    }
    ControlWidget::mouseReleaseEvent(event);
}

void Stepper::step()
{
    if (!m_pressed)
        return;
    m_value = steppedValue(m_pressed);
    update();
    sendAction(action(), target());
}

}
