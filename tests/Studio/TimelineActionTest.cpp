#include "TimelineEditorFixture.hpp"

#include "Studio/Extension/Cursor.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Snapshot.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/DuplicateTimelineAction.hpp"
#include "Studio/UI/Action/RemoveTimelineAction.hpp"
#include "Studio/UI/Action/SeekTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"
#include "Studio/UI/View/Timeline/TimelineHeadView.hpp"
#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"

#include "Bindle/Controls.hpp"
#include "Bindle/Observe.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/MouseTracking.hpp"

#include "Support/PointerDriver.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <functional>
#include <optional>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventType;
using studioTest::Editor;
using studioTest::eventOf;
using studioTest::middleOf;
using studioTest::still;

// A composition at 24 fps of stills.
std::shared_ptr<Composition> stills(const Composition::Tracks& tracks)
{
    return Composition::make(std::nullopt, 24.0, tracks);
}

// `first` from 0 and `second` from `offset`, shown in the editor.
std::shared_ptr<Composition> showPair(Editor& editor, const std::shared_ptr<Track>& first, const std::shared_ptr<Track>& second, double offset)
{
    auto composition = stills({first, second});
    composition->setOffset(offset, second);
    editor.show(composition);
    return composition;
}

// The offsets of the composition's tracks, in its order.
std::vector<double> offsetsOf(const Composition& composition)
{
    std::vector<double> offsets;
    for (const auto& track : composition.tracks())
        offsets.push_back(composition.offset(track));
    return offsets;
}

// A menu item sending `action` to the timeline.
std::unique_ptr<platform::ui::MenuItem> itemFor(TimelineView& timeline, const QString& action)
{
    auto item = std::make_unique<platform::ui::MenuItem>(action, action);
    item->setTarget(&timeline);
    return item;
}

// The item as the window's menu sees it before it shows.
bool enabled(platform::ui::MenuItem& item)
{
    item.validate();
    return item.isEnabled();
}

bool send(TimelineView& timeline, const QString& action, platform::ui::MenuItem* item = nullptr)
{
    return platform::ui::Application::shared().sendAction(action, &timeline, item);
}

class TimelineActionTest : public support::WidgetTest { };

// ---- Seek

TEST_F(TimelineActionTest, ClicksAndDragsFromTheBackgroundMoveThePlayHead)
{
    Editor editor;
    auto track = still(4);
    editor.show(stills({track}));
    auto* timeline = editor.timeline;
    ASSERT_EQ(timeline->compositionView()->frame().minX(), 30);
    int sent = 0;
    auto counting = bindle::autodispose(bindle::observe(bindle::didSendAction(*timeline), std::nullopt, [&](const auto&) { ++sent; }));
    support::PointerDriver pointer(*timeline);
    const int rulerY = int(timeline->rulerView()->frame().midY());

    // A click on the ruler: (⌊81 − 1⌋ − 30) ÷ 25.
    pointer.press({81, rulerY});
    pointer.release({81, rulerY});
    EXPECT_DOUBLE_EQ(timeline->time(), 2.0);
    EXPECT_EQ(sent, 1);

    // A mouse up outside the timeline is answered but moves nothing.
    pointer.release({-20, rulerY});
    EXPECT_TRUE(timeline->interaction()->seek()->receive(eventOf(EventType::leftMouseUp)));
    EXPECT_DOUBLE_EQ(timeline->time(), 2.0);
    EXPECT_EQ(sent, 1);

    // A drag from the ruler scrubs; the drag that starts it moves nothing, nor does the up.
    timeline->setTime(7);
    pointer.press({50, rulerY});
    pointer.drag({60, rulerY + 40});
    EXPECT_TRUE(platform::ui::MouseTracking::isTracking(timeline));
    EXPECT_DOUBLE_EQ(timeline->time(), 7);
    pointer.drag({130, rulerY + 40});
    EXPECT_DOUBLE_EQ(timeline->time(), 3.96);
    pointer.release({140, rulerY + 40});
    EXPECT_DOUBLE_EQ(timeline->time(), 3.96);
    EXPECT_FALSE(platform::ui::MouseTracking::isTracking(timeline));
    EXPECT_EQ(sent, 2);

    // A drag from the left pad (the timeline itself) left of the tracks: a negative time.
    const QPoint onPad(10, middleOf(editor.viewOf(track)).y());
    ASSERT_EQ(timeline->interaction()->seek()->views(timeline->mapTo(editor.window.get(), onPad), nullptr).front(), timeline->rootNode());
    pointer.press(onPad);
    pointer.drag({15, onPad.y()});
    pointer.drag({20, onPad.y()});
    EXPECT_DOUBLE_EQ(timeline->time(), -0.44);
    pointer.release({20, onPad.y()});

    // A drag from a track moves the track, not the head, until the up.
    timeline->setTime(1);
    const QPoint onTrack = middleOf(editor.viewOf(track));
    pointer.press(onTrack);
    pointer.drag(onTrack + QPoint(30, 0));
    pointer.drag(onTrack + QPoint(40, 0));
    EXPECT_TRUE(editor.viewOf(track)->isDragging());
    EXPECT_DOUBLE_EQ(timeline->time(), 1);
    pointer.release(onTrack + QPoint(40, 0));

    // A click on a track selects it and moves the head to it.
    timeline->setSelection({});
    pointer.press({81, onTrack.y()});
    pointer.release({81, onTrack.y()});
    EXPECT_EQ(timeline->selection(), TimelineView::Selection {track});
    EXPECT_DOUBLE_EQ(timeline->time(), 2.0);
}

// ---- Select

TEST_F(TimelineActionTest, AClickSelectsOneTrackOrOneTrimHandle)
{
    Editor editor;
    auto a = still(4);
    auto b = still(4);
    auto composition = showPair(editor, a, b, 6);
    auto* timeline = editor.timeline;
    const auto& select = timeline->interaction()->select();
    support::PointerDriver pointer(*timeline);
    const auto click = [&](QPoint point) {
        pointer.press(point);
        pointer.release(point);
    };

    click(middleOf(editor.viewOf(a)));
    click(middleOf(editor.viewOf(b)));
    EXPECT_EQ(timeline->selection(), TimelineView::Selection {b});
    EXPECT_FALSE(editor.viewOf(a)->isSelected());

    // The left handle of the selected track: the handle alone.
    const auto handle = editor.viewOf(b)->leftTrimHandleView();
    click(middleOf(handle));
    EXPECT_EQ(select->selectedTrackTrimHandle(), handle);
    EXPECT_TRUE(handle->isSelected());
    EXPECT_TRUE(timeline->selection().empty());
    // A track again clears the handle.
    click(middleOf(editor.viewOf(a)));
    EXPECT_EQ(select->selectedTrackTrimHandle(), nullptr);
    EXPECT_FALSE(handle->isSelected());
    EXPECT_EQ(timeline->selection(), TimelineView::Selection {a});
    // So does a selection made elsewhere.
    click(middleOf(handle));
    ASSERT_TRUE(handle->isSelected());
    timeline->setSelection({b});
    EXPECT_FALSE(handle->isSelected());
    EXPECT_EQ(select->selectedTrackTrimHandle(), nullptr);

    // Hovering: the cursor of the handle's edge, End while untrimmed, Mid once trimmed.
    const auto shown = [&] { return timeline->interaction()->cursor(); };
    pointer.drag(middleOf(editor.viewOf(a)->leftTrimHandleView()));
    EXPECT_EQ(shown(), cursor::trimLeftEndCursor());
    pointer.drag(middleOf(editor.viewOf(a)->rightTrimHandleView()));
    EXPECT_EQ(shown(), cursor::trimRightEndCursor());
    pointer.drag(middleOf(editor.viewOf(a)));
    EXPECT_EQ(shown(), std::nullopt);
    b->container()->setTrim({1, 0.5});
    editor.layOut();
    ASSERT_EQ(editor.viewOf(b)->leftTrimHandleView()->trim(), 1);
    pointer.drag(middleOf(editor.viewOf(b)->leftTrimHandleView()));
    EXPECT_EQ(shown(), cursor::trimLeftMidCursor());
    pointer.drag(middleOf(editor.viewOf(b)->rightTrimHandleView()));
    EXPECT_EQ(shown(), cursor::trimRightMidCursor());

    // A press on the empty area clears both and goes on to the default handling.
    click(middleOf(editor.viewOf(b)->leftTrimHandleView()));
    ASSERT_NE(select->selectedTrackTrimHandle(), nullptr);
    const QPoint empty(10, 10);
    pointer.drag(empty);
    QMouseEvent press(QEvent::MouseButtonPress, empty, timeline->mapToGlobal(QPointF(empty)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(timeline, &press);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_EQ(select->selectedTrackTrimHandle(), nullptr);
    EXPECT_TRUE(timeline->selection().empty());
    EXPECT_FALSE(select->receive(eventOf(EventType::leftMouseDown)));
}

// ---- Cut

TEST_F(TimelineActionTest, TheBladeSplitsTheTrackUnderThePointer)
{
    Editor editor;
    auto track = still(8);
    auto other = still(2);
    auto composition = showPair(editor, track, other, 12);
    auto* timeline = editor.timeline;
    const auto& cut = timeline->interaction()->cut();
    support::PointerDriver pointer(*timeline);
    const int trackY = middleOf(editor.viewOf(track)).y();

    // The selection tool never splits.
    pointer.press({118, trackY});
    pointer.release({118, trackY});
    EXPECT_EQ(composition->tracks().size(), 2u);
    // The split track gives way to its halves; what else is selected stays.
    timeline->setSelection({other});

    timeline->selectBladeTool();
    pointer.drag({100, trackY});
    EXPECT_EQ(timeline->interaction()->cursor(), cursor::bladeCursor());
    pointer.drag({10, 10});
    EXPECT_EQ(timeline->interaction()->cursor(), std::nullopt);
    EXPECT_FALSE(cut->receive(eventOf(EventType::leftMouseDown)));
    EXPECT_EQ(composition->tracks().size(), 2u);
    pointer.drag({100, trackY});
    ASSERT_EQ(timeline->interaction()->cursor(), cursor::bladeCursor());
    timeline->selectSelectionTool();
    EXPECT_EQ(timeline->interaction()->cursor(), std::nullopt);
    timeline->selectBladeTool();

    // The head at 3.5 s draws its line at 118.5; a press on its pixel column 118 is
    // composition x 88: 3.52 s, whose nearest frame at 24 fps is the head's 3.5 s.
    timeline->setTime(3.5);
    EXPECT_EQ(timeline->headView()->frame().midX(), 118.5);
    const TimelineView::Selection selected = timeline->selection();
    pointer.press({118, trackY});
    pointer.release({118, trackY});
    ASSERT_EQ(composition->tracks().size(), 3u);
    EXPECT_FALSE(composition->contains(track));
    const auto offsets = offsetsOf(*composition);
    EXPECT_DOUBLE_EQ(offsets[0], 0);
    EXPECT_DOUBLE_EQ(offsets[1], 3.5);
    EXPECT_DOUBLE_EQ(offsets[2], 12);
    EXPECT_EQ(timeline->selection(), selected);
}

// The blade cuts on the trim's frame grid, and never closer than a frame to an edge.
TEST_F(TimelineActionTest, TheBladeCutsOnTheFrameGridAndLeavesNoSliver)
{
    constexpr double frame = 1.0 / 24;
    const struct {
        double pointer;
        std::optional<double> at;
    } cases[] = {
        {0.002, std::nullopt},
        {frame * 0.4, std::nullopt},
        {frame * 0.6, frame},
        {2.0 / 25, 2 * frame},
        {4 - 0.002, std::nullopt},
        {4 - frame * 0.6, 4 - frame},
        {-1, std::nullopt},
        {5, std::nullopt},
    };
    for (const auto& test : cases) {
        const auto at = CutTimelineAction::cutTime(test.pointer, 0, 4, 24);
        ASSERT_EQ(at.has_value(), test.at.has_value()) << test.pointer;
        if (at) {
            EXPECT_NEAR(*at, *test.at, 1e-12) << test.pointer;
        }
    }
    EXPECT_EQ(CutTimelineAction::cutTime(1, 0, 4, 0), std::nullopt);
    EXPECT_EQ(CutTimelineAction::cutTime(std::nan(""), 0, 4, 24), std::nullopt);

    // At the closest zoom a point is 2 ms: a press one point inside either end cuts nothing.
    Editor editor;
    auto track = still(4);
    auto composition = stills({track});
    editor.show(composition);
    auto* timeline = editor.timeline;
    timeline->setSecondLength(TimelineView::maxSecondLength);
    editor.layOut();
    timeline->selectBladeTool();
    const auto inTimeline = editor.viewOf(track)->convertTo(editor.viewOf(track)->bounds(), nullptr);
    support::PointerDriver pointer(*timeline);
    const int y = int(inTimeline.midY());
    const int left = int(inTimeline.minX()) + 1;
    pointer.drag({left, y});
    pointer.press({left, y});
    pointer.release({left, y});
    EXPECT_EQ(composition->tracks(), (Composition::Tracks {track}));
    EXPECT_EQ(editor.window->undoStack()->count(), 0);
}

// Each press meets the views as the previous cut left them, even before they were
// painted again.
TEST_F(TimelineActionTest, RapidBladeClicksEachCut)
{
    Editor editor;
    auto track = still(20);
    auto composition = stills({track});
    editor.show(composition);
    auto* timeline = editor.timeline;
    timeline->selectBladeTool();
    support::PointerDriver pointer(*timeline);
    const int y = middleOf(editor.viewOf(track)).y();
    const int start = int(editor.viewOf(track)->convertTo(editor.viewOf(track)->bounds(), nullptr).minX());
    constexpr int clicks = 20;
    for (int click = 0; click < clicks; ++click) {
        const QPoint point(start + 12 + click * 22, y);
        pointer.press(point);
        pointer.release(point);
        // One turn of the event loop, no paint in between.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(composition->tracks().size(), std::size_t(clicks + 1));
    EXPECT_EQ(editor.window->undoStack()->count(), clicks);
    for (const auto& piece : composition->tracks())
        EXPECT_GE(piece->time().duration(), 1.0 / 24 - 1e-9);
}

// ---- Remove and duplicate

TEST_F(TimelineActionTest, RemovingAndDuplicatingFollowTheSelection)
{
    Editor editor;
    auto a = still(4);
    auto b = still(2);
    auto composition = showPair(editor, a, b, 10);
    auto* timeline = editor.timeline;
    const auto& remove = timeline->interaction()->remove();
    const auto& duplicate = timeline->interaction()->duplicate();
    EXPECT_FALSE(remove->isPerformable());
    EXPECT_FALSE(duplicate->isPerformable());

    timeline->setSelection({a});
    EXPECT_TRUE(remove->isPerformable());
    EXPECT_TRUE(duplicate->isPerformable());
    timeline->setSelection({a, b});
    EXPECT_FALSE(remove->isPerformable()) << "the last track stays";
    EXPECT_TRUE(duplicate->isPerformable());
    // A new track makes room; the duplicate action does not look at the tracks.
    auto c = still(1);
    composition->add(c);
    EXPECT_TRUE(remove->isPerformable());
    composition->remove(c);
    EXPECT_FALSE(remove->isPerformable());
    timeline->setSelection({});
    EXPECT_FALSE(remove->isPerformable());
    EXPECT_FALSE(duplicate->isPerformable());
    EXPECT_FALSE(remove->perform({}));
    EXPECT_FALSE(duplicate->perform({}));
    EXPECT_EQ(composition->tracks(), (Composition::Tracks {a, b}));

    // Ctrl+Shift+D is no duplicate; Ctrl+D copies each selected track after itself.
    timeline->setSelection({a, b});
    QTest::keyClick(timeline, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(timeline, Qt::Key_D);
    EXPECT_EQ(composition->tracks().size(), 2u);
    QTest::keyClick(timeline, Qt::Key_D, Qt::ControlModifier);
    const auto tracks = composition->tracks();
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0], a);
    EXPECT_EQ(tracks[2], b);
    EXPECT_EQ(offsetsOf(*composition), (std::vector<double> {0, 4, 10, 12}));
    EXPECT_EQ(timeline->selection(), (TimelineView::Selection {a, b}));

    // Delete, with modifiers or as forward delete, removes.
    QTest::keyClick(timeline, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(composition->tracks(), (Composition::Tracks {tracks[1], tracks[3]}));
    timeline->setSelection({tracks[3]});
    QTest::keyClick(timeline, Qt::Key_Delete);
    EXPECT_EQ(composition->tracks(), Composition::Tracks {tracks[1]});
    // The only track left: Delete does nothing.
    timeline->setSelection({tracks[1]});
    EXPECT_FALSE(remove->isPerformable());
    QTest::keyClick(timeline, Qt::Key_Backspace);
    EXPECT_EQ(composition->tracks(), Composition::Tracks {tracks[1]});
}

// Every edit is one step named after it: undo puts back the composition from before,
// redo the one from after.
TEST_F(TimelineActionTest, EachEditIsOneUndoStep)
{
    struct Case {
        const char* name;
        const char* step;
        std::function<void(Editor&, const Composition::Tracks&)> edit;
    };
    const Case cases[] = {
        {"cut", "Cut",
            [](Editor& editor, const Composition::Tracks& tracks) {
                editor.timeline->selectBladeTool();
                support::PointerDriver pointer(*editor.timeline);
                const QPoint point(118, middleOf(editor.viewOf(tracks[0])).y());
                pointer.press(point);
                pointer.release(point);
            }},
        {"Delete", "Remove", [](Editor& editor, const Composition::Tracks&) { QTest::keyClick(editor.timeline, Qt::Key_Delete); }},
        {"Ctrl+D", "Duplicate", [](Editor& editor, const Composition::Tracks&) { QTest::keyClick(editor.timeline, Qt::Key_D, Qt::ControlModifier); }},
        {"delete:", "Remove", [](Editor& editor, const Composition::Tracks&) { EXPECT_TRUE(send(*editor.timeline, "delete:")); }},
        {"duplicate:", "Duplicate", [](Editor& editor, const Composition::Tracks&) { EXPECT_TRUE(send(*editor.timeline, "duplicate:")); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Editor editor;
        auto a = still(4);
        auto b = still(2);
        auto c = still(3);
        auto composition = stills({a, b, c});
        composition->setOffset(10, b);
        composition->setOffset(20, c);
        editor.show(composition);
        editor.timeline->setSelection({a, b});
        auto* stack = editor.window->undoStack();
        const auto before = composition->snapshot();
        test.edit(editor, {a, b, c});
        ASSERT_TRUE(before->isMutable());
        const auto after = composition->snapshot();
        ASSERT_EQ(stack->count(), 1);
        EXPECT_EQ(stack->undoText().toStdString(), test.step);
        stack->undo();
        EXPECT_FALSE(before->isMutable());
        stack->redo();
        EXPECT_FALSE(after->isMutable());
        stack->undo();
        EXPECT_FALSE(before->isMutable());
    }
}

// ---- Commands

TEST_F(TimelineActionTest, ZoomCommandsKeepToTheRange)
{
    EXPECT_EQ(TimelineView::minSecondLength, CompositionView::Default::secondLength / 20);
    EXPECT_EQ(TimelineView::maxSecondLength, CompositionView::Default::secondLength * 20);
    Editor editor;
    editor.show(stills({still(10)}));
    auto& timeline = *editor.timeline;
    auto zoomIn = itemFor(timeline, "zoomIn:");
    auto zoomOut = itemFor(timeline, "zoomOut:");

    timeline.setSecondLength(400);
    EXPECT_TRUE(enabled(*zoomIn));
    EXPECT_TRUE(send(timeline, "zoomIn:", zoomIn.get()));
    EXPECT_EQ(timeline.secondLength(), 500);
    EXPECT_FALSE(enabled(*zoomIn));
    send(timeline, "zoomIn:", zoomIn.get());
    EXPECT_EQ(timeline.secondLength(), 500);
    EXPECT_TRUE(enabled(*zoomOut));

    timeline.setSecondLength(2);
    send(timeline, "zoomOut:", zoomOut.get());
    EXPECT_EQ(timeline.secondLength(), 1.25);
    EXPECT_FALSE(enabled(*zoomOut));
    EXPECT_TRUE(enabled(*zoomIn));
}

TEST_F(TimelineActionTest, ZoomToFitFillsTheScrollViewsWidth)
{
    struct Case {
        const char* name;
        int width;
        double seconds;
        double fit;
    };
    const Case cases[] = {
        {"10 s in 560 points", 560, 10, 50},
        {"an empty composition", 560, 0, 500},
        {"a scroll view narrower than the pads", 40, 10, 1.25},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Editor editor({test.width, 300});
        editor.show(test.seconds > 0 ? stills({still(test.seconds)}) : stills({}));
        auto item = itemFor(*editor.timeline, "zoomToFit:");
        EXPECT_TRUE(enabled(*item));
        EXPECT_TRUE(send(*editor.timeline, "zoomToFit:", item.get()));
        EXPECT_EQ(editor.timeline->secondLength(), test.fit);
    }

    // Without a renderer, or outside a scroll view, there is no fit.
    Editor bare;
    EXPECT_EQ(bare.timeline->fittingSecondLength(), std::nullopt);
    EXPECT_FALSE(enabled(*itemFor(*bare.timeline, "zoomToFit:")));
    TimelineView alone;
    alone.setRenderer(Renderer::make(stills({still(10)})));
    EXPECT_EQ(alone.fittingSecondLength(), std::nullopt);
    EXPECT_FALSE(enabled(*itemFor(alone, "zoomToFit:")));
    send(alone, "zoomToFit:");
    EXPECT_EQ(alone.secondLength(), 25);
}

TEST_F(TimelineActionTest, ToolAndEditCommandsAndTheirItems)
{
    Editor editor;
    auto a = still(4);
    auto b = still(2);
    auto composition = stills({a, b});
    editor.show(composition);
    auto& timeline = *editor.timeline;
    const auto& interaction = timeline.interaction();
    std::vector<std::shared_ptr<TimelineAction>> keyChanges;
    auto observing = bindle::autodispose(
        bindle::observe(interaction->keyActionSignal(), std::nullopt, [&](const std::shared_ptr<TimelineAction>& action) { keyChanges.push_back(action); }));

    auto selectionTool = itemFor(timeline, "selectSelectionTool:");
    auto bladeTool = itemFor(timeline, "selectBladeTool:");
    auto cropTool = itemFor(timeline, "selectCropTool:");
    const auto states = [&] {
        for (auto* item : {selectionTool.get(), bladeTool.get(), cropTool.get()})
            EXPECT_TRUE(enabled(*item)) << item->action().toStdString();
        return std::vector<platform::ui::ControlState> {selectionTool->state(), bladeTool->state(), cropTool->state()};
    };
    using enum platform::ui::ControlState;
    EXPECT_EQ(states(), (std::vector {on, off, off}));
    EXPECT_TRUE(send(timeline, "selectCropTool:", cropTool.get()));
    EXPECT_EQ(interaction->keyAction(), interaction->crop());
    EXPECT_EQ(states(), (std::vector {off, off, on}));
    send(timeline, "selectBladeTool:");
    EXPECT_EQ(states(), (std::vector {off, on, off}));
    send(timeline, "selectBladeTool:");
    EXPECT_EQ(keyChanges, (std::vector<std::shared_ptr<TimelineAction>> {interaction->crop(), interaction->cut()}));
    send(timeline, "selectSelectionTool:");
    EXPECT_EQ(interaction->keyAction(), interaction->select());

    // Delete and duplicate follow their actions.
    auto deleteItem = itemFor(timeline, "delete:");
    auto duplicateItem = itemFor(timeline, "duplicate:");
    EXPECT_FALSE(enabled(*deleteItem));
    EXPECT_FALSE(enabled(*duplicateItem));
    const auto before = composition->snapshot();
    send(timeline, "delete:", deleteItem.get());
    send(timeline, "duplicate:", duplicateItem.get());
    EXPECT_FALSE(before->isMutable());
    EXPECT_EQ(editor.window->undoStack()->count(), 0);
    timeline.setSelection({b});
    EXPECT_TRUE(enabled(*deleteItem));
    EXPECT_TRUE(enabled(*duplicateItem));
    // Items of other actions are enabled; a click is never performed.
    EXPECT_EQ(timeline.validate(itemFor(timeline, "copy:").get()), true);
    EXPECT_FALSE(timeline.respondsTo("performClick:"));
    EXPECT_TRUE(timeline.respondsTo("zoomIn:"));
    EXPECT_TRUE(timeline.respondsTo("delete:"));
}

TEST_F(TimelineActionTest, ARightClickOnATrackOffersDuplicateAndDeleteForWhatWasClicked)
{
    Editor editor;
    auto a = still(4);
    auto b = still(2);
    auto c = still(3);
    auto composition = stills({a, b, c});
    composition->setOffset(10, b);
    composition->setOffset(20, c);
    editor.show(composition);
    auto& timeline = *editor.timeline;
    timeline.setSelection({a, c});

    EXPECT_EQ(timeline.menuForTrack(QPoint(5, 5)), nullptr) << "over no track, no menu";
    EXPECT_EQ(timeline.selection(), (TimelineView::Selection {a, c}));

    // A selected track keeps the selection; another becomes the selection.
    auto menu = timeline.menuForTrack(middleOf(editor.viewOf(c)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(timeline.selection(), (TimelineView::Selection {a, c}));
    menu = timeline.menuForTrack(middleOf(editor.viewOf(b)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(timeline.selection(), TimelineView::Selection {b});
    std::vector<QString> titles;
    for (auto* item : menu->items()) {
        titles.push_back(item->text());
        EXPECT_EQ(item->target(), &timeline);
    }
    EXPECT_EQ(titles, (std::vector<QString> {"Duplicate", "Delete"}));
    menu->update();
    for (auto* item : menu->items())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();

    // Each item is one undo step on what was clicked.
    menu->items().at(1)->trigger();
    EXPECT_EQ(composition->tracks(), (Composition::Tracks {a, c}));
    EXPECT_EQ(editor.window->undoStack()->undoText(), "Remove");
    editor.window->undoStack()->undo();
    EXPECT_EQ(composition->tracks().size(), 3u);

    // The last track is never deleted: the item is disabled.
    Editor single;
    auto only = still(4);
    single.show(stills({only}));
    auto lone = single.timeline->menuForTrack(middleOf(single.viewOf(only)));
    ASSERT_NE(lone, nullptr);
    lone->update();
    EXPECT_TRUE(lone->items().at(0)->isEnabled());
    EXPECT_FALSE(lone->items().at(1)->isEnabled());
}

// ---- Screenshots

class TimelineActionScreenshotTest : public support::WindowManagerTest { };

TEST_F(TimelineActionScreenshotTest, ShowsTheBladeTheHandleTheSplitAndTheFit)
{
    Editor editor({800, 260});
    auto a = studioTest::colouredStill(QColor(70, 110, 200), 8);
    auto b = studioTest::colouredStill(QColor(200, 150, 60), 4);
    auto composition = showPair(editor, a, b, 10);
    auto* timeline = editor.timeline;
    support::PointerDriver pointer(*timeline);
    const auto shoot = [&](const QString& state, std::optional<QPoint> cursorAt = std::nullopt) {
        EXPECT_TRUE(support::pumpUntil([&] {
            editor.scrollView->grab();
            for (const auto& view : timeline->compositionView()->trackViews())
                if (view->previewView() && !view->previewView()->isHidden() && view->previewView()->thumbnailCount() == 0)
                    return false;
            return true;
        }, 60s)) << state.toStdString();
        QImage image = editor.scrollView->grab().toImage();
        // The grab has no pointer: the shown cursor is drawn at its hot spot.
        if (cursorAt && timeline->shownCursor()) {
            const QCursor& shown = cursor::blade();
            QPainter painter(&image);
            painter.drawPixmap(QPointF(*cursorAt) - QPointF(shown.hotSpot()) / shown.pixmap().devicePixelRatio(), shown.pixmap());
        }
        support::writeScreenshot(image, state);
        return image;
    };

    timeline->selectBladeTool();
    const QPoint onA(118, middleOf(editor.viewOf(a)).y());
    pointer.drag(onA);
    ASSERT_EQ(timeline->shownCursor(), cursor::bladeCursor());
    shoot("blade over a track", onA);

    timeline->selectSelectionTool();
    pointer.press(middleOf(editor.viewOf(b)));
    pointer.release(middleOf(editor.viewOf(b)));
    pointer.press(middleOf(editor.viewOf(b)->rightTrimHandleView()));
    pointer.release(middleOf(editor.viewOf(b)->rightTrimHandleView()));
    ASSERT_TRUE(editor.viewOf(b)->rightTrimHandleView()->isSelected());
    shoot("selected trim handle");

    timeline->selectBladeTool();
    pointer.press(onA);
    pointer.release(onA);
    ASSERT_EQ(composition->tracks().size(), 3u);
    editor.layOut();
    const QImage split = shoot("after a split");
    // The two halves meet at x 118 with their borders: no track colour there.
    const auto left = editor.viewOf(composition->tracks()[0])->convertTo(editor.viewOf(composition->tracks()[0])->bounds(), nullptr);
    EXPECT_EQ(left.maxX(), 118);

    send(*timeline, "zoomToFit:");
    editor.layOut();
    EXPECT_EQ(timeline->secondLength(), (800 - 60) / 14.0);
    const QImage fitted = shoot("zoomed to fit");
    // The last track ends at the right pad.
    const auto last = editor.viewOf(b)->convertTo(editor.viewOf(b)->bounds(), nullptr);
    EXPECT_NEAR(last.maxX(), 800 - 30, 1);
}

}}
}
