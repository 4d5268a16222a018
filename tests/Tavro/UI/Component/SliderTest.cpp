#include "Tavro/UI/Component/Component.Slider.hpp"
#include "Tavro/UI/Component/Component.Stepper.hpp"

#include "Support/SliderKnob.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

constexpr double infinity = std::numeric_limits<double>::infinity();

using support::knobCentre;

class ComponentSliderTest : public support::WidgetTest { };

struct Counted : Slider {
    using Slider::Slider;
    void initialize() override { ++initialized; }
    int initialized = 0;
};

TEST_F(ComponentSliderTest, TheKnobHeldIsAnnouncedOnceEachWay)
{
    for (bool ourCell : { true, false }) {
        std::unique_ptr<Counted> slider(Slider::make<Counted>());
        EXPECT_EQ(slider->initialized, 1);
        if (ourCell)
            slider->setCell(std::make_unique<SliderCell>());
        slider->resize(200, 24);
        slider->setMaxValue(10);
        slider->setDoubleValue(5);
        slider->show();
        QSignalSpy spy(slider.get(), &Slider::isTrackingChanged);
        EXPECT_FALSE(slider->isTracking());
        auto knob = knobCentre(*slider);
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, knob);
        EXPECT_EQ(slider->isTracking(), ourCell);
        EXPECT_EQ(spy.count(), ourCell ? 1 : 0);
        QTest::mouseMove(slider.get(), knob + QPoint(20, 0));
        EXPECT_EQ(slider->isTracking(), ourCell);
        if (ourCell)
            support::writeScreenshot(*slider, "tracking");
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, knob + QPoint(20, 0));
        EXPECT_FALSE(slider->isTracking());
        EXPECT_EQ(spy.count(), ourCell ? 2 : 0);
    }
}

TEST_F(ComponentSliderTest, AnInfiniteSliderReadsInfinityAtItsMaximum)
{
    InfiniteSlider slider;
    slider.setCell(std::make_unique<SliderCell>());
    slider.setMaxValue(100);
    struct Case {
        double written;
        double read;
    };
    for (auto [written, read] : { Case { 100, infinity }, Case { 99.5, 99.5 }, Case { 0, 0 } }) {
        slider.setDoubleValue(written);
        EXPECT_EQ(slider.doubleValue(), read) << written;
        EXPECT_EQ(std::any_cast<double>(slider.objectValue()), read) << written;
    }
    slider.setObjectValue(100.0);
    EXPECT_EQ(slider.doubleValue(), infinity);
    // Its tracking works as any Slider's.
    slider.resize(200, 24);
    slider.show();
    QTest::mousePress(&slider, Qt::LeftButton, {}, knobCentre(slider));
    EXPECT_TRUE(slider.isTracking());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, knobCentre(slider));
    EXPECT_FALSE(slider.isTracking());
}

TEST_F(ComponentSliderTest, AnInfiniteStepperReadsInfinityAtItsMaximum)
{
    InfiniteStepper stepper;
    stepper.resize(stepper.sizeHint());
    stepper.setMaxValue(10);
    stepper.setIncrement(2.5);
    stepper.setValueWraps(false);
    stepper.setAutorepeat(false);
    stepper.setDoubleValue(5);
    auto up = QPoint(stepper.width() / 2, 2);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, up);
    EXPECT_EQ(stepper.doubleValue(), 7.5);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, up);
    EXPECT_EQ(stepper.doubleValue(), infinity);
    EXPECT_EQ(std::any_cast<double>(stepper.objectValue()), infinity);
    support::writeScreenshot(stepper, "at-maximum");
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(stepper.width() / 2, stepper.height() - 3));
    EXPECT_EQ(stepper.doubleValue(), 7.5);
}

}}
}
