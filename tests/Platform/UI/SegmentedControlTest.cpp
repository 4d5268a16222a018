#include "Platform/UI/SegmentedControl.hpp"

#include "Platform/UI/Responder.hpp"
#include "Support/WidgetApplication.hpp"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using Log = std::vector<std::string>;

struct Recorder : Responder {
    explicit Recorder(Log* log, const SegmentedControl* control)
    {
        Responder::addAction("choose:", [log, control](QObject* sender) {
            log->push_back("choose: " + std::to_string(control->selectedSegment()) + (sender == control ? " from the control" : ""));
        });
    }
};

class SegmentedControlTest : public support::WidgetTest {
protected:
    SegmentedControlTest()
    {
        control.setSegmentCount(3);
        for (int segment = 0; segment < 3; ++segment)
            control.setLabel(QString("Segment %1").arg(segment), segment);
        control.setAction("choose:");
        control.setTarget(&recorder);
    }
    SegmentedControl control;
    Log log;
    Recorder recorder { &log, &control };
};

TEST_F(SegmentedControlTest, SegmentsAreLabelledButtonsOfWhichNoneIsSelectedAtFirst)
{
    EXPECT_EQ(control.segmentCount(), 3);
    EXPECT_EQ(control.selectedSegment(), -1);
    for (int segment = 0; segment < 3; ++segment) {
        EXPECT_EQ(control.label(segment), QString("Segment %1").arg(segment));
        ASSERT_NE(control.segmentButton(segment), nullptr);
        EXPECT_TRUE(control.segmentButton(segment)->isCheckable());
        EXPECT_FALSE(control.segmentButton(segment)->isChecked());
    }
    EXPECT_EQ(control.label(3), QString());
    EXPECT_EQ(control.segmentButton(-1), nullptr);
    EXPECT_EQ(control.intrinsicContentSize(), control.sizeHint());
    EXPECT_GT(control.intrinsicContentSize().width(), control.segmentButton(0)->sizeHint().width() * 2);
}

TEST_F(SegmentedControlTest, AClickSelectsOneSegmentAndSendsTheActionWithIt)
{
    QSignalSpy changes(&control, &SegmentedControl::selectedSegmentChanged);
    QTest::mouseClick(control.segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(control.selectedSegment(), 1);
    QTest::mouseClick(control.segmentButton(2), Qt::LeftButton);
    EXPECT_EQ(control.selectedSegment(), 2);
    EXPECT_FALSE(control.segmentButton(1)->isChecked());
    EXPECT_TRUE(control.segmentButton(2)->isChecked());
    EXPECT_EQ(log, (Log { "choose: 1 from the control", "choose: 2 from the control" }));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SegmentedControlTest, SelectingFromCodeSendsNothingAndMayClearTheSelection)
{
    QSignalSpy changes(&control, &SegmentedControl::selectedSegmentChanged);
    const struct {
        int set;
        int selected;
    } cases[] = { { 2, 2 }, { 0, 0 }, { -1, -1 }, { 1, 1 }, { 7, -1 } };
    for (const auto& step : cases) {
        control.setSelectedSegment(step.set);
        EXPECT_EQ(control.selectedSegment(), step.selected) << step.set;
        for (int segment = 0; segment < 3; ++segment)
            EXPECT_EQ(control.segmentButton(segment)->isChecked(), segment == step.selected) << step.set << " " << segment;
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(changes.count(), 5);
    control.setSelectedSegment(-1);
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(SegmentedControlTest, FewerSegmentsDropTheSelectionBeyondThem)
{
    control.setSelectedSegment(2);
    control.setSegmentCount(2);
    EXPECT_EQ(control.segmentCount(), 2);
    EXPECT_EQ(control.selectedSegment(), -1);
    EXPECT_EQ(control.segmentButton(2), nullptr);
    control.setSegmentCount(4);
    EXPECT_EQ(control.label(3), QString());
    QTest::mouseClick(control.segmentButton(3), Qt::LeftButton);
    EXPECT_EQ(control.selectedSegment(), 3);
    EXPECT_EQ(log, Log { "choose: 3 from the control" });
}

}}
}
