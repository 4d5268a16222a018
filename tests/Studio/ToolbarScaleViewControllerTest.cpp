// The reactive headers name parameters `signals`: they come before any Qt header.
#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Studio/UI/View/Toolbar/ExponentialSlider.hpp"
#include "Studio/UI/View/Toolbar/ToolbarScaleViewController.hpp"

#include "Bindle/Observe.hpp"
#include "Bindle/PropertyProxy.hpp"

#include "Support/EventLoop.hpp"
#include "Support/SliderKnob.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QTest>

#include <chrono>
#include <vector>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class ToolbarScaleViewControllerTest : public support::WidgetTest {
protected:
    ToolbarScaleViewControllerTest()
    {
        view = controller->view();
        view->resize(300, 40);
        view->show();
        support::pumpUntil([&] { return view->isVisible(); }, 60s);
    }
    ~ToolbarScaleViewControllerTest() override { delete view; }

    ExponentialSlider& slider() const { return *controller->timelineScaleSlider(); }
    static std::any held(TimelineView& timeline) { return QPointer<TimelineView>(&timeline); }
    // The zooms the timeline sends from now on.
    std::shared_ptr<std::vector<double>> zoomsOf(TimelineView& timeline)
    {
        auto zooms = std::make_shared<std::vector<double>>();
        observations.push_back(bindle::autodispose(
            bindle::observe(timeline.reactive().secondLength->signal(), std::nullopt, [zooms](double zoom) { zooms->push_back(zoom); })));
        return zooms;
    }
    // The user drags the knob by `distance` points.
    void dragKnob(int distance)
    {
        const QPoint knob = support::knobCentre(slider());
        QTest::mousePress(&slider(), Qt::LeftButton, {}, knob);
        QTest::mouseMove(&slider(), knob + QPoint(distance / 2, 0));
        QTest::mouseMove(&slider(), knob + QPoint(distance, 0));
        QTest::mouseRelease(&slider(), Qt::LeftButton, {}, knob + QPoint(distance, 0));
    }

    std::shared_ptr<ToolbarScaleViewController> controller = platform::ui::ViewController::make<ToolbarScaleViewController>();
    QWidget* view = nullptr;
    std::vector<bindle::AutodisposablePtr> observations;
};

TEST_F(ToolbarScaleViewControllerTest, TheKnobSitsOnTheCubicRootOfTheZoom)
{
    EXPECT_EQ(ToolbarScaleViewController::Metric::minSecondLength, 1.25);
    EXPECT_EQ(ToolbarScaleViewController::Metric::maxSecondLength, 500);
    EXPECT_EQ(slider().minValue(), 1.25);
    EXPECT_EQ(slider().maxValue(), 500);
    EXPECT_EQ(slider().power(), 3);
    const struct {
        double zoom;
        double linear;
    } cases[] = {{1.25, 1.25}, {12.5, 142.17}, {25, 182.03}, {100, 291.94}, {500, 500}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.zoom);
        TimelineView timeline;
        timeline.setSecondLength(test.zoom);
        controller->setRepresentedObject(held(timeline));
        EXPECT_NEAR(slider().doubleValue(), test.linear, 0.01);
        EXPECT_NEAR(slider().exponentialValue(), test.zoom, 1e-9) << "the round trip";
    }
    slider().setPercentValue(0.5);
    EXPECT_NEAR(slider().exponentialValue(), 63.59, 0.01);
    EXPECT_NEAR(slider().doubleValue(), 250.625, 1e-9);
    EXPECT_NEAR(slider().percentValue(), 0.5, 1e-12);
}

TEST_F(ToolbarScaleViewControllerTest, OnlyTheUsersMovesZoom)
{
    TimelineView timeline;
    auto zooms = zoomsOf(timeline);
    std::vector<double> sent;
    observations.push_back(bindle::autodispose(
        bindle::observe(slider().reactive().exponentialValues(), std::nullopt, [&](double value) { sent.push_back(value); })));
    controller->setRepresentedObject(held(timeline));
    slider().setExponentialValue(100);
    slider().setDoubleValue(400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.empty()) << "values set in code send nothing";
    EXPECT_TRUE(zooms->empty());
    EXPECT_EQ(timeline.secondLength(), 25);

    slider().setExponentialValue(25);
    dragKnob(60);
    ASSERT_TRUE(support::pumpUntil([&] { return !zooms->empty(); }, 60s));
    EXPECT_GT(timeline.secondLength(), 25);
    EXPECT_NEAR(timeline.secondLength(), slider().exponentialValue(), 1e-9);
    EXPECT_EQ(sent.back(), slider().exponentialValue());
}

// From the keyboard the knob moves a useful part of its travel, and the zoom follows.
TEST_F(ToolbarScaleViewControllerTest, KeysMoveTheKnobByAUsefulPartOfItsTravel)
{
    TimelineView timeline;
    auto zooms = zoomsOf(timeline);
    controller->setRepresentedObject(held(timeline));
    slider().setFocus();
    const struct {
        Qt::Key key;
        double travel;
    } cases[] = {{Qt::Key_Right, 0.05}, {Qt::Key_Left, -0.05}, {Qt::Key_PageUp, 0.25}, {Qt::Key_PageDown, -0.25}, {Qt::Key_Up, 0.05}};
    for (const auto& test : cases) {
        SCOPED_TRACE(QKeySequence(test.key).toString().toStdString());
        slider().setPercentValue(0.5);
        const std::size_t sent = zooms->size();
        QTest::keyClick(&slider(), test.key);
        EXPECT_NEAR(slider().percentValue() - 0.5, test.travel, 1e-9);
        ASSERT_TRUE(support::pumpUntil([&] { return zooms->size() > sent; }, 60s));
        EXPECT_NEAR(timeline.secondLength(), slider().exponentialValue(), 1e-9);
    }
}

TEST_F(ToolbarScaleViewControllerTest, ANewTimelineReplacesTheBindingAndOtherObjectsChangeNothing)
{
    TimelineView first;
    TimelineView second;
    second.setSecondLength(100);
    auto firstZooms = zoomsOf(first);
    controller->setRepresentedObject(held(first));
    controller->setRepresentedObject(held(second));
    EXPECT_NEAR(slider().exponentialValue(), 100, 1e-9);

    // Neither a string nor a timeline held any other way changes the slider or the binding.
    controller->setRepresentedObject(std::string("timeline"));
    controller->setRepresentedObject(&first);
    EXPECT_NEAR(slider().exponentialValue(), 100, 1e-9);

    dragKnob(-40);
    ASSERT_TRUE(support::pumpUntil([&] { return second.secondLength() != 100; }, 60s));
    EXPECT_NEAR(second.secondLength(), slider().exponentialValue(), 1e-9);
    EXPECT_TRUE(firstZooms->empty()) << "the first timeline is no longer bound";
    EXPECT_EQ(first.secondLength(), 25);

    // The same timeline again still follows the moves.
    controller->setRepresentedObject(held(second));
    auto secondZooms = zoomsOf(second);
    dragKnob(30);
    ASSERT_TRUE(support::pumpUntil([&] { return !secondZooms->empty(); }, 60s));
    EXPECT_NEAR(second.secondLength(), slider().exponentialValue(), 1e-9);

    // A timeline that is gone ends its binding.
    {
        TimelineView third;
        controller->setRepresentedObject(held(third));
    }
    dragKnob(-30);
    QCoreApplication::processEvents();
}

}}
}
