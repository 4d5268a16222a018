#include "Studio/UI/View/Toolbar/ExponentialSlider.hpp"

#include "Bindle/Controls.hpp"

#include <QPointer>

#include <cmath>

namespace studio {

double ExponentialSlider::percentValue() const
{
    return (doubleValue() - minValue()) / (maxValue() - minValue());
}

void ExponentialSlider::setPercentValue(double percent)
{
    setDoubleValue(minValue() + (maxValue() - minValue()) * percent);
}

double ExponentialSlider::exponentialValue() const
{
    return minValue() + (maxValue() - minValue()) * std::pow(percentValue(), m_power);
}

void ExponentialSlider::setExponentialValue(double value)
{
    setPercentValue(std::pow((value - minValue()) / (maxValue() - minValue()), 1 / m_power));
}

platform::reactive::Signal<double, platform::reactive::NoError> ExponentialSlider::Reactive::exponentialValues() const
{
    return bindle::didSendAction(static_cast<const QObject&>(*m_slider))
        .filterMap([slider = QPointer<ExponentialSlider>(m_slider)](const platform::reactive::Unit&) -> std::optional<double> {
            if (!slider)
                return std::nullopt;
            return slider->exponentialValue();
        });
}

}
