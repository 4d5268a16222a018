#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"

#include "Platform/UI/ViewController.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"

#include <QPointer>

namespace studio {

class ExponentialSlider;

// The zoom popover of the timeline: a slider over the timeline's zoom. Its represented
// object is the timeline (a QPointer<TimelineView>); the slider then shows the zoom and
// each move of it sets the zoom. Main thread only.
class ToolbarScaleViewController : public platform::ui::ViewController {
public:
    struct Metric {
        static constexpr double minSecondLength = CompositionView::Default::secondLength / 20;
        static constexpr double maxSecondLength = CompositionView::Default::secondLength * 20;
    };

    ExponentialSlider* timelineScaleSlider() const { return m_timelineScaleSlider.data(); }
    void setTimelineScaleSlider(ExponentialSlider* slider) { m_timelineScaleSlider = slider; }

    // A timeline puts the knob on its zoom and binds its zoom to the slider's moves,
    // replacing the binding to a timeline given before. Anything else changes nothing.
    void setRepresentedObject(std::any object) override;

protected:
    // The slider alone, as the popover shows it.
    void loadView() override;
    // The slider's range is the timeline's zoom range.
    void viewDidLoad() override;

private:
    QPointer<ExponentialSlider> m_timelineScaleSlider;
    bindle::AutodisposablePtr m_binding;
};

}
