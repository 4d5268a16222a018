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

double infiniteAtMaximum(double value, double maximum, const std::function<double()>& reread)
{
    // Exact: a value a little below the maximum reads as itself.
    if (value == maximum)
        return std::numeric_limits<double>::infinity();
    return reread();
}

std::any infiniteAtMaximum(const std::any& value, double maximum, const std::function<std::any()>& reread)
{
    if (auto number = platform::ui::numberIn(value); number && *number == maximum)
        return std::numeric_limits<double>::infinity();
    return reread();
}

double InfiniteSlider::doubleValue() const
{
    return infiniteAtMaximum(Slider::doubleValue(), maxValue(), [this] { return Slider::doubleValue(); });
}

std::any InfiniteSlider::objectValue() const
{
    return infiniteAtMaximum(Slider::objectValue(), maxValue(), [this] { return Slider::objectValue(); });
}

}
