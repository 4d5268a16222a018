#pragma once

// Header-only on purpose, like WidgetApplication.hpp: only binaries that link Qt
// Widgets include it.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace support {

// Where the style draws the slider's knob now, in the slider's coordinates.
inline QPoint knobCentre(QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.subControls = QStyle::SC_All;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

}
