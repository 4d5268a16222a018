#pragma once

#include "Platform/UI/Slider.hpp"

namespace tavro {

// A slider that says whether the user holds its knob: `isTracking` turns true as a
// drag begins and false once it has ended, each change announced by isTrackingChanged.
// Only a SliderCell drives it. Made through `make`, which runs `initialize()` once the
// object is whole. Main thread only.
class Slider : public platform::ui::Slider {
    Q_OBJECT
    Q_PROPERTY(bool isTracking READ isTracking WRITE setIsTracking NOTIFY isTrackingChanged)

public:
    template<class T = Slider, class... Arguments>
    static T* make(Arguments&&... arguments)
    {
        auto* slider = new T(std::forward<Arguments>(arguments)...);
        slider->initialize();
        return slider;
    }

    explicit Slider(QWidget* parent = nullptr);

    bool isTracking() const { return m_isTracking; }
    void setIsTracking(bool tracking);

    // Runs once after construction, where overrides may be called (scene factories call it too).
    virtual void initialize() { }

Q_SIGNALS:
    void isTrackingChanged(bool tracking);

private:
    bool m_isTracking = false;
};

// The cell that sets its Slider's `isTracking` around every drag of the knob.
class SliderCell : public platform::ui::SliderCell {
public:
    bool startTracking(QPoint point, QWidget* view) override;
    void stopTracking(QPoint last, QPoint current, QWidget* view, bool mouseIsUp) override;
};

// A slider whose maximum means "no limit": sitting exactly at `maxValue` it reads as
// positive infinity. Values written pass unchanged.
class InfiniteSlider : public Slider {
    Q_OBJECT

public:
    using Slider::Slider;

    double doubleValue() const override;
    std::any objectValue() const override;
};

}
