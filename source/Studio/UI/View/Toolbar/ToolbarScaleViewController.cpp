#include "Studio/UI/View/Toolbar/ToolbarScaleViewController.hpp"

#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Studio/UI/View/Toolbar/ExponentialSlider.hpp"

#include "Bindle/PropertyProxy.hpp"

#include <QHBoxLayout>

namespace studio {

void ToolbarScaleViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* slider = new ExponentialSlider(view);
    slider->setOrientation(Qt::Horizontal);
    slider->setMinimumWidth(160);
    slider->setContinuous(true);
    // From the keyboard the knob moves a twentieth of its travel per arrow key and a
    // quarter per page key: one step of the slider's own grid would not show.
    slider->setSingleStep(platform::ui::Slider::steps / 20);
    slider->setPageStep(platform::ui::Slider::steps / 4);
    layout->addWidget(slider);
    setTimelineScaleSlider(slider);
    setView(view);
}

void ToolbarScaleViewController::viewDidLoad()
{
    if (auto* slider = m_timelineScaleSlider.data()) {
        slider->setMinValue(Metric::minSecondLength);
        slider->setMaxValue(Metric::maxSecondLength);
    }
}

void ToolbarScaleViewController::setRepresentedObject(std::any object)
{
    const auto* held = std::any_cast<QPointer<TimelineView>>(&object);
    QPointer<TimelineView> timeline = held ? *held : nullptr;
    platform::ui::ViewController::setRepresentedObject(std::move(object));
    if (!timeline)
        return;
    auto* slider = m_timelineScaleSlider.data();
    if (!slider) {
        m_binding = nullptr;
        return;
    }
    slider->setExponentialValue(timeline->secondLength());
    m_binding = bindle::autodispose(platform::reactive::bind(timeline->reactive().secondLength->bindingTarget(), slider->reactive().exponentialValues()));
}

}
