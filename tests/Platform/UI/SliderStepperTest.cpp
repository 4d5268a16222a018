#include "Platform/Reactive/TestScheduler.hpp"
#include "Platform/UI/Slider.hpp"
#include "Platform/UI/Stepper.hpp"
#include "Support/SliderKnob.hpp"
#include "Support/WidgetApplication.hpp"

#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

struct Counter : Responder {
    Counter()
    {
        Responder::addAction("changed:", [this](QObject* sender) {
            ++sent;
            if (auto* control = dynamic_cast<Control*>(sender))
                values.push_back(control->doubleValue());
        });
    }
    int sent = 0;
    std::vector<double> values;
};

using support::knobCentre;

class SliderTest : public support::WidgetTest {
protected:
    SliderTest()
    {
        slider.resize(200, 24);
        slider.setMinValue(-1);
        slider.setMaxValue(2);
        slider.setAction("changed:");
        slider.setTarget(&counter);
    }
    Counter counter;
    Slider slider;
};

TEST_F(SliderTest, ValuesFromCodeReadBackExactlyAndAreClamped)
{
    for (double value : { -1.0, 0.123456789, 1.0 / 3.0, 2.0 }) {
        slider.setDoubleValue(value);
        EXPECT_EQ(slider.doubleValue(), value);
        EXPECT_EQ(std::any_cast<double>(slider.objectValue()), value);
    }
    slider.setDoubleValue(7);
    EXPECT_EQ(slider.doubleValue(), 2);
    slider.setDoubleValue(-7);
    EXPECT_EQ(slider.doubleValue(), -1);
    EXPECT_EQ(counter.sent, 0);
}

TEST_F(SliderTest, TickMarksAreDrawnOnlyWhenCounted)
{
    EXPECT_EQ(slider.numberOfTickMarks(), 0);
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);
    slider.setNumberOfTickMarks(5);
    EXPECT_EQ(slider.numberOfTickMarks(), 5);
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(slider.tickInterval(), Slider::steps / 4);
    slider.setNumberOfTickMarks(-3);
    EXPECT_EQ(slider.numberOfTickMarks(), 0);
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);
}

TEST_F(SliderTest, TheUserLandsOnStepsWithBothEndsExact)
{
    slider.setDoubleValue(0.5);
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_End);
    ASSERT_TRUE(support::pumpUntil([&] { return counter.sent == 1; }, 60s));
    EXPECT_EQ(slider.doubleValue(), 2);
    QTest::keyClick(&slider, Qt::Key_Home);
    ASSERT_TRUE(support::pumpUntil([&] { return counter.sent == 2; }, 60s));
    EXPECT_EQ(slider.doubleValue(), -1);
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_TRUE(support::pumpUntil([&] { return counter.sent == 3; }, 60s));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), -1 + 3.0 / Slider::steps);
    EXPECT_EQ(counter.values, (std::vector<double> { 2, -1, slider.doubleValue() }));
}

struct RecordingCell : SliderCell {
    explicit RecordingCell(std::vector<std::string>* log) : log(log) { }
    bool startTracking(QPoint point, QWidget* view) override
    {
        log->push_back(view == controlView() && point != QPoint() ? "start" : "start?");
        return SliderCell::startTracking(point, view);
    }
    void stopTracking(QPoint last, QPoint current, QWidget* view, bool mouseIsUp) override
    {
        SliderCell::stopTracking(last, current, view, mouseIsUp);
        log->push_back(mouseIsUp ? "stop" : "stop?");
    }
    std::vector<std::string>* log;
};

TEST_F(SliderTest, TheCellRunsAroundADragAndANonContinuousSliderSendsOnRelease)
{
    std::vector<std::string> log;
    slider.setCell(std::make_unique<RecordingCell>(&log));
    slider.setDoubleValue(0.5);
    slider.show();
    auto knob = knobCentre(slider);
    QTest::mousePress(&slider, Qt::LeftButton, {}, knob);
    EXPECT_EQ(log, std::vector<std::string> { "start" });
    QTest::mouseMove(&slider, knob + QPoint(40, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, knob + QPoint(40, 0));
    EXPECT_EQ(log, (std::vector<std::string> { "start", "stop" }));
    support::EventLoop::processPending();
    EXPECT_EQ(counter.sent, 1);
    EXPECT_GT(slider.doubleValue(), 0.5);
}

class StepperTest : public support::WidgetTest {
protected:
    StepperTest()
    {
        stepper.resize(stepper.sizeHint());
        stepper.setMinValue(0);
        stepper.setMaxValue(2);
        stepper.setIncrement(0.5);
        stepper.setAutorepeat(false);
        stepper.setAction("changed:");
        stepper.setTarget(&counter);
    }
    void clickUp() { QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(stepper.width() / 2, 2)); }
    void clickDown() { QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(stepper.width() / 2, stepper.height() - 3)); }
    Counter counter;
    Stepper stepper;
};

TEST_F(StepperTest, ClicksStepWithinTheBoundsOrWrapAndSendTheAction)
{
    stepper.setValueWraps(false);
    stepper.setDoubleValue(1.5);
    clickUp();
    clickUp();
    EXPECT_EQ(stepper.doubleValue(), 2);
    clickDown();
    EXPECT_EQ(stepper.doubleValue(), 1.5);
    EXPECT_EQ(counter.values, (std::vector<double> { 2, 2, 1.5 }));

    stepper.setValueWraps(true);
    stepper.setDoubleValue(2);
    clickUp();
    EXPECT_EQ(stepper.doubleValue(), 0);
    clickDown();
    EXPECT_EQ(stepper.doubleValue(), 2);
    EXPECT_EQ(counter.sent, 5);
}

TEST_F(StepperTest, HoldingAnArrowRepeatsAfterAPauseAtASteadyPaceUntilReleased)
{
    struct Case {
        bool autorepeat;
        int sentAtRelease;
    };
    for (auto [autorepeat, sentAtRelease] : { Case { true, 6 }, Case { false, 1 } }) {
        SCOPED_TRACE(autorepeat);
        auto clock = platform::reactive::TestScheduler::make();
        Stepper held;
        held.resize(stepper.size());
        held.setAction("changed:");
        held.setTarget(&counter);
        held.setRepeatScheduler(clock);
        held.setAutorepeat(autorepeat);
        held.setMaxValue(100);
        counter.sent = 0;
        QTest::mousePress(&held, Qt::LeftButton, {}, QPoint(held.width() / 2, 2));
        EXPECT_EQ(counter.sent, 1);
        // The first repeat after 400 ms, then one every 60 ms.
        struct Step {
            std::chrono::milliseconds advance;
            int sent;
        };
        for (auto [advance, sent] : { Step { 399ms, 1 }, Step { 1ms, 2 }, Step { 59ms, 2 }, Step { 1ms, 3 }, Step { 60ms, 4 }, Step { 120ms, 6 } }) {
            clock->advance(advance);
            EXPECT_EQ(counter.sent, autorepeat ? sent : 1) << "at " << clock->elapsed().count() << " ns";
        }
        QTest::mouseRelease(&held, Qt::LeftButton, {}, QPoint(held.width() / 2, 2));
        clock->advance(1min);
        EXPECT_EQ(counter.sent, sentAtRelease);
        EXPECT_EQ(held.doubleValue(), 1.0 * sentAtRelease);
    }
}

TEST_F(StepperTest, ValuesFromCodeAreClampedAndSendNothing)
{
    stepper.setDoubleValue(5);
    EXPECT_EQ(stepper.doubleValue(), 2);
    stepper.setObjectValue(1);
    EXPECT_EQ(std::any_cast<double>(stepper.objectValue()), 1);
    EXPECT_EQ(counter.sent, 0);
}

}}
}
