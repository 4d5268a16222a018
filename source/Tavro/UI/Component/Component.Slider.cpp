#include "Tavro/UI/Component/Component.Slider.hpp"

#include <limits>

namespace tavro {

Slider::Slider(QWidget* parent)
    : platform::ui::Slider(parent)
{
}

void Slider::setIsTracking(bool tracking)
{
    m_isTracking = tracking;
    // Every write is announced, as observers of the property expect of its setter.
    Q_EMIT isTrackingChanged(tracking);
}

bool SliderCell::startTracking(QPoint point, QWidget* view)
{
    if (auto* slider = dynamic_cast<Slider*>(controlView()))
        slider->setProperty("isTracking", true);
    return platform::ui::SliderCell::startTracking(point, view);
}

void SliderCell::stopTracking(QPoint last, QPoint current, QWidget* view, bool mouseIsUp)
{
    platform::ui::SliderCell::stopTracking(last, current, view, mouseIsUp);
    if (auto* slider = dynamic_cast<Slider*>(controlView()))
        slider->setProperty("isTracking", false);
}

double InfiniteSlider::doubleValue() const
{
    if (Slider::doubleValue() == maxValue())
        return std::numeric_limits<double>::infinity();
    return Slider::doubleValue();
}

std::any InfiniteSlider::objectValue() const
{
    auto value = Slider::objectValue();
    if (auto* number = std::any_cast<double>(&value); number && *number == maxValue())
        return std::numeric_limits<double>::infinity();
    return Slider::objectValue();
}

}
