#pragma once

#include "Tavro/UI/Component/Component.hpp"

#include "Platform/UI/Slider.hpp"

#include <any>
#include <functional>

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
        return makeInitialized<T>(std::forward<Arguments>(arguments)...);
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

// Positive infinity for a value exactly at `maximum`, else `reread()`: the reading
// of a control whose top value means "no limit".
double infiniteAtMaximum(double value, double maximum, const std::function<double()>& reread);
std::any infiniteAtMaximum(const std::any& value, double maximum, const std::function<std::any()>& reread);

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
