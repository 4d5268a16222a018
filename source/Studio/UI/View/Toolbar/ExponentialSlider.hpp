#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Platform/Reactive/Signal.hpp"

#include "Platform/UI/Slider.hpp"

namespace studio {

// A slider whose knob maps to its value along a cubic curve, so that the low values,
// where a small change matters most, take most of the travel. The linear value of the
// knob stays the platform's `doubleValue`; nothing is cached. Main thread only.
class ExponentialSlider : public platform::ui::Slider {
public:
    class Reactive {
    public:
        explicit Reactive(ExponentialSlider& slider) : m_slider(&slider) { }
        // The exponential value after each action the slider sends (the user's moves
        // only); nothing once the slider is gone.
        platform::reactive::Signal<double, platform::reactive::NoError> exponentialValues() const;

    private:
        ExponentialSlider* m_slider;
    };

    using platform::ui::Slider::Slider;

    double power() const { return m_power; }
    // Where the knob is, from 0 at the minimum to 1 at the maximum.
    double percentValue() const;
    void setPercentValue(double percent);
    // min + (max − min) × percent³.
    double exponentialValue() const;
    void setExponentialValue(double value);

    Reactive reactive() { return Reactive(*this); }

private:
    double m_power = 3;
};

}
