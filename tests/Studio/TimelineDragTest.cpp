#include "MovieFixture.hpp"
#include "TimelineEditorFixture.hpp"

#include "Studio/Extension/Cursor.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Renderer/RendererRequest.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Snapshot.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/UI/Action/PositionTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/Action/TrimTimelineAction.hpp"
#include "Studio/UI/View/Studio/StorylineView.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/MouseTracking.hpp"

#include "Support/Environment.hpp"
#include "Support/PointerDriver.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QCoreApplication>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventType;
using platform::ui::Cursor;
using studioTest::Editor;
using studioTest::eventOf;
using studioTest::middleOf;
using studioTest::still;
using Edge = TrimTimelineAction::Edge;

// A node's frame in the timeline's coordinates.
petrin::Rect frameInTimeline(const std::shared_ptr<platform::ui::ViewNode>& node)
{
    return node->convertTo(node->bounds(), nullptr);
}

// Lets the views catch up with the model, as the next paint would.
void settle(Editor& editor)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        editor.layOut();
    }
}

// Presses at `from`, drags there (which starts a drag) and then through `path`, and
// releases at the end; `during` runs before the release.
void dragAlong(Editor& editor, support::PointerDriver& pointer, QPoint from, const std::vector<QPoint>& path,
    const std::function<void()>& during = {})
{
    pointer.press(from);
    settle(editor);
    pointer.drag(from);
    settle(editor);
    for (const auto& point : path) {
        pointer.drag(point);
        settle(editor);
    }
    if (during)
        during();
    pointer.release(path.empty() ? from : path.back());
    settle(editor);
}

// A drag under way: pressed and moved once at `from`, which starts it.
struct PointerDrag {
    PointerDrag(Editor& editor, support::PointerDriver& pointer, QPoint from) : editor(editor), pointer(pointer), last(from)
    {
        pointer.press(from);
        settle(editor);
        pointer.drag(from);
        settle(editor);
    }
    void to(QPoint point)
    {
        last = point;
        pointer.drag(point);
        settle(editor);
    }
    void release()
    {
        pointer.release(last);
        settle(editor);
    }
    Editor& editor;
    support::PointerDriver& pointer;
    QPoint last;
};

void click(Editor& editor, support::PointerDriver& pointer, QPoint point)
{
    pointer.press(point);
    pointer.release(point);
    settle(editor);
}

// 10 s of 64×48 at 10 fps; frame k is flat with red 20·k (mod 256).
std::filesystem::path tenSecondMovie()
{
    std::string source = movieFixture::colourIndexed;
    source.replace(source.find("duration=3"), std::string("duration=3").size(), "duration=10");
    return movieFixture::movie("indexed-10s-h264.mov", {"-f", "lavfi", "-i", source, "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0", "-g", "30", "-bf", "2"});
}

class TrimTimelineActionTest : public support::WidgetTest {
protected:
    support::PrivateCacheHome cache;
};

class PositionTimelineActionTest : public support::WidgetTest { };

// ---- Trim

TEST_F(TrimTimelineActionTest, TheTrimFollowsThePointerOnTheFrameGrid)
{
    constexpr double frame = 1.0 / 24;
    const auto freeLeft = [] {
        TrimTimelineAction::Start start;
        start.edge = Edge::left;
        start.x = 100;
        start.secondLength = 25;
        start.frameRate = 24;
        start.edgeTime = 2;
        start.sourceDuration = 10;
        return start;
    };
    const auto withRight = [&](Trim trim) {
        auto start = freeLeft();
        start.edge = Edge::right;
        start.trim = trim;
        start.edgeTime = 2 + 10 - trim.duration();
        return start;
    };
    const auto scaled = [&](double scale) {
        auto start = freeLeft();
        start.scale = scale;
        return start;
    };
    const auto tiny = [&] {
        auto start = freeLeft();
        start.sourceDuration = 0.03;
        return start;
    };
    const auto trimmedLeft = [&] {
        auto start = freeLeft();
        start.trim = {1, 0};
        start.edgeTime = 3;
        return start;
    };
    struct Case {
        const char* name;
        TrimTimelineAction::Start start;
        double x;
        std::optional<Trim> trim;
        double offset;
    };
    const Case cases[] = {
        {"left +25 points", freeLeft(), 125, Trim {1, 0}, 3},
        {"left −200 points stops at 0", freeLeft(), -100, Trim {0, 0}, 2},
        {"left +400 points leaves one frame", freeLeft(), 500, Trim {10 - frame, 0}, std::round((12 - frame) * 24) / 24},
        {"a fraction of a point changes nothing", freeLeft(), 100.4, Trim {0, 0}, 2},
        {"one point is nearest to one frame", freeLeft(), 101, Trim {frame, 0}, 2 + frame},
        {"right −50 points", withRight({}), 50, Trim {0, 2}, 12},
        {"right outward stops at 0", withRight({0, 2}), 300, Trim {0, 0}, 10},
        {"right inward stops a frame before the start trim", withRight({3, 0}), -1000, Trim {3, 7 - frame}, 9},
        {"left back out of a trim", trimmedLeft(), 75, Trim {0, 0}, 2},
        {"time scale 2 halves the trim", scaled(2), 125, Trim {0.5, 0}, 3},
        {"less than a frame of media: 0", tiny(), 125, Trim {0, 0}, 2},
        {"time scale 0", scaled(0), 125, std::nullopt, 0},
        {"undefined time scale", scaled(std::numeric_limits<double>::quiet_NaN()), 125, std::nullopt, 0},
        {"infinite time scale", scaled(std::numeric_limits<double>::infinity()), 125, std::nullopt, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto step = TrimTimelineAction::trimStep(test.start, test.x);
        ASSERT_EQ(step.has_value(), test.trim.has_value());
        if (!step)
            continue;
        EXPECT_NEAR(step->trim.start, test.trim->start, 1e-12);
        EXPECT_NEAR(step->trim.end, test.trim->end, 1e-12);
        EXPECT_NEAR(step->offset, test.offset, 1e-12);
        EXPECT_GE(step->trim.start, 0);
        EXPECT_GE(step->trim.end, 0);
    }
}

TEST_F(TrimTimelineActionTest, DraggingTheLeftHandleKeepsTheContentInPlaceAsOneStep)
{
    const auto path = tenSecondMovie();
    ASSERT_FALSE(path.empty());
    Editor editor;
    auto anchor = studioTest::colouredStill(QColor(40, 160, 40), 1);
    auto movie = Track::make(QuickTime::make(path));
    auto composition = Composition::make(std::nullopt, 24.0, Composition::Tracks {anchor, movie});
    composition->setOffset(2, movie);
    editor.show(composition);
    auto* timeline = editor.timeline;
    auto* stack = editor.window->undoStack();
    support::PointerDriver pointer(*timeline);
    const auto frameBefore = movieFixture::renderedFrame(*timeline->renderer(), 3.5);
    ASSERT_TRUE(frameBefore);
    const auto colourBefore = movieFixture::middlePixel(*frameBefore);

    const auto handle = editor.viewOf(movie)->leftTrimHandleView();
    const QPoint onHandle = middleOf(handle);
    click(editor, pointer, onHandle);
    ASSERT_TRUE(handle->isSelected());
    const auto before = composition->snapshot();

    std::vector<std::optional<Cursor>> cursors;
    pointer.press(onHandle);
    pointer.drag(onHandle);
    EXPECT_TRUE(platform::ui::MouseTracking::isTracking(timeline));
    pointer.drag(onHandle - QPoint(10, 0));
    EXPECT_EQ(Cursor::current(), cursor::trimLeftEndCursor());
    EXPECT_EQ(movie->container()->trim(), Trim {});
    pointer.drag(onHandle + QPoint(25, 0));
    EXPECT_EQ(Cursor::current(), cursor::trimLeftMidCursor());
    EXPECT_DOUBLE_EQ(movie->container()->trim().start, 1.0);
    EXPECT_DOUBLE_EQ(composition->offset(movie), 3.0);
    pointer.release(onHandle + QPoint(25, 0));
    settle(editor);
    EXPECT_FALSE(platform::ui::MouseTracking::isTracking(timeline));
    // The set cursor is dropped, so that the timeline's own shows again.
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
    EXPECT_EQ(movie->container()->trim(), (Trim {1, 0}));
    EXPECT_DOUBLE_EQ(composition->offset(movie), 3.0);
    EXPECT_DOUBLE_EQ(composition->offset(anchor), 0.0);
    const auto frameAfter = movieFixture::renderedFrame(*timeline->renderer(), 3.5);
    ASSERT_TRUE(frameAfter);
    const auto colourAfter = movieFixture::middlePixel(*frameAfter);
    for (std::size_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(colourAfter[channel], colourBefore[channel], 2) << channel;

    ASSERT_TRUE(before->isMutable());
    const auto after = composition->snapshot();
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText().toStdString(), "Trim");
    stack->undo();
    EXPECT_FALSE(before->isMutable());
    EXPECT_DOUBLE_EQ(composition->offset(movie), 2.0);
    stack->redo();
    EXPECT_FALSE(after->isMutable());

    // A drag that ends where it started adds nothing.
    settle(editor);
    const auto again = editor.viewOf(movie)->leftTrimHandleView();
    click(editor, pointer, middleOf(again));
    ASSERT_TRUE(again->isSelected());
    dragAlong(editor, pointer, middleOf(again), {middleOf(again) + QPoint(0, 3), middleOf(again)});
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(after->isMutable());

    // An unselected handle is not dragged.
    const auto right = editor.viewOf(movie)->rightTrimHandleView();
    ASSERT_FALSE(right->isSelected());
    pointer.drag(middleOf(right));
    EXPECT_FALSE(timeline->interaction()->trim()->receive(eventOf(EventType::leftMouseDragged)));
    EXPECT_FALSE(timeline->interaction()->trim()->receive(eventOf(EventType::leftMouseDragged), right));
    EXPECT_FALSE(platform::ui::MouseTracking::isTracking(timeline));
    EXPECT_EQ(stack->count(), 1);
}

TEST_F(TrimTimelineActionTest, InsideAStorylineTheClipViewScrollsAndWheelsWaitForTheRelease)
{
    Editor editor;
    auto a = still(20);
    auto b = still(20);
    auto composition = Composition::make(std::nullopt, 24.0, Composition::Tracks {a, b});
    composition->setMainStoryline(composition->storyline({a, b}));
    editor.show(composition);
    auto* timeline = editor.timeline;
    support::PointerDriver pointer(*timeline);
    editor.clipView->scrollTo({100, 0});
    settle(editor);
    ASSERT_EQ(editor.clipView->bounds().origin.x, 100);
    const auto handle = editor.viewOf(b)->leftTrimHandleView();
    const QPoint onHandle = middleOf(handle);
    click(editor, pointer, onHandle);
    ASSERT_TRUE(handle->isSelected());

    const auto wheel = [&] {
        QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(editor.scrollView->viewport(), &event);
    };
    pointer.press(onHandle);
    pointer.drag(onHandle);
    pointer.drag(onHandle + QPoint(25, 0));
    EXPECT_DOUBLE_EQ(b->container()->trim().start, 1.0);
    EXPECT_DOUBLE_EQ(composition->offset(b), 20.0);
    EXPECT_EQ(editor.clipView->bounds().origin.x, 75);
    EXPECT_TRUE(editor.clipView->isLocked());
    wheel();
    EXPECT_EQ(editor.clipView->bounds().origin.x, 75);
    pointer.release(onHandle + QPoint(25, 0));
    settle(editor);
    EXPECT_FALSE(editor.clipView->isLocked());
    EXPECT_EQ(composition->tracks(), (Composition::Tracks {a, b}));
    EXPECT_EQ(b->storyline(), composition->mainStoryline());
    wheel();
    EXPECT_NE(editor.clipView->bounds().origin.x, 75);
}

// The window going away mid-drag ends both drags as a release would: unlocked, the
// cursor dropped, the track put down and the edit recorded.
TEST_F(TrimTimelineActionTest, AHiddenWindowEndsTheDragAsARelease)
{
    for (const bool trims : {true, false}) {
        SCOPED_TRACE(trims ? "trim" : "position");
        Editor editor;
        auto a = still(4);
        auto b = still(4);
        auto composition = Composition::make(std::nullopt, 24.0, Composition::Tracks {a, b});
        composition->setOffset(6, b);
        editor.show(composition);
        auto* timeline = editor.timeline;
        support::PointerDriver pointer(*timeline);
        const auto bView = editor.viewOf(b);
        const QPoint from = trims ? middleOf(bView->leftTrimHandleView()) : middleOf(bView);
        click(editor, pointer, from);
        PointerDrag drag(editor, pointer, from);
        drag.to(from + QPoint(trims ? 25 : 50, 0));
        ASSERT_TRUE(platform::ui::MouseTracking::isTracking(timeline));
        editor.window->hide();
        QCoreApplication::processEvents();
        EXPECT_FALSE(platform::ui::MouseTracking::isTracking(timeline));
        EXPECT_FALSE(editor.clipView->isLocked());
        EXPECT_FALSE(bView->isDragging());
        EXPECT_EQ(Cursor::current(), Cursor::arrow());
        EXPECT_EQ(editor.window->undoStack()->count(), 1);
        EXPECT_DOUBLE_EQ(composition->offset(b), trims ? 7.0 : 8.0);
    }
}

// ---- Position

// A main storyline of A (0–4 s) and B (4–8 s), and C free from 2 s to 5 s above it.
struct ThreeTracks {
    explicit ThreeTracks(Editor& editor)
    {
        composition = studioTest::storylineAndFreeTrack(a, b, c, 2);
        editor.show(composition);
        settle(editor);
    }
    // C dragged down onto the main storyline's rows, its middle between A's and B's
    // (x 80 and 180); `during` runs before the release.
    void dropCBetweenAAndB(Editor& editor, support::PointerDriver& pointer, const std::function<void()>& during = {}) const
    {
        const auto cView = editor.viewOf(c);
        PointerDrag drag(editor, pointer, middleOf(cView));
        // Joining the storyline makes its rows close up, which moves them from under the
        // pointer: the drag ends on the step that joins.
        const int mainY = middleOf(editor.viewOf(a)).y();
        drag.to(middleOf(cView) + QPoint(3, 20));
        drag.to({131, mainY});
        if (during)
            during();
        drag.release();
    }
    std::shared_ptr<Track> a = studioTest::colouredStill(QColor(70, 110, 200), 4);
    std::shared_ptr<Track> b = studioTest::colouredStill(QColor(60, 170, 90), 4);
    std::shared_ptr<Track> c = studioTest::colouredStill(QColor(200, 150, 60), 3);
    std::shared_ptr<Composition> composition;
};

std::vector<double> offsetsOf(const Composition& composition, const Composition::Tracks& tracks)
{
    std::vector<double> offsets;
    for (const auto& track : tracks)
        offsets.push_back(composition.offset(track));
    return offsets;
}

TEST_F(PositionTimelineActionTest, TracksMoveIntoAndOutOfStorylinesAndToFreeTime)
{
    Editor editor;
    ThreeTracks scene(editor);
    auto& composition = *scene.composition;
    auto* timeline = editor.timeline;
    support::PointerDriver pointer(*timeline);
    const auto main = composition.mainStoryline();
    ASSERT_EQ(main->tracks(), (Composition::Tracks {scene.a, scene.b}));
    ASSERT_EQ(scene.c->storyline(), nullptr);

    // Every origin the dragged view takes is whole.
    std::vector<petrin::Point> origins;
    const auto record = [&](const std::shared_ptr<TrackView>& view) {
        return bindle::observe(view->frameSignal(), std::nullopt, [&](const petrin::Rect& frame) {
            if (view->isDragging())
                origins.push_back(frame.origin);
        });
    };

    // C down onto the main storyline's rows, its middle between A's and B's.
    const auto cView = editor.viewOf(scene.c);
    click(editor, pointer, middleOf(cView));
    ASSERT_TRUE(cView->isSelected());
    const auto recording = record(cView);
    bool outlined = false;
    scene.dropCBetweenAAndB(editor, pointer, [&] {
        EXPECT_TRUE(cView->isDragging());
        // The slot C would land in is outlined where the storyline measured it.
        for (const auto& storylineView : timeline->compositionView()->storylineViews()) {
            const auto* slot = storylineView->measurement().frame(*cView);
            if (!slot)
                continue;
            const auto inTimeline = storylineView->convertTo(*slot, nullptr);
            const QImage image = timeline->grab().toImage();
            const double x = inTimeline.maxX() - 5.5;
            EXPECT_TRUE(studioTest::near(studioTest::at(image, x, inTimeline.minY() + 0.5), TrackView::Color::dropPositionBorder(), 40))
                << studioTest::at(image, x, inTimeline.minY() + 0.5).name().toStdString();
            outlined = true;
        }
    });
    recording->dispose();
    EXPECT_TRUE(outlined);
    EXPECT_FALSE(cView->isDragging());
    EXPECT_EQ(main->tracks(), (Composition::Tracks {scene.a, scene.c, scene.b}));
    EXPECT_EQ(offsetsOf(composition, {scene.a, scene.c, scene.b}), (std::vector<double> {0, 4, 7}));
    EXPECT_DOUBLE_EQ(scene.b->time().end(), 11);
    EXPECT_EQ(timeline->selection(), TimelineView::Selection {scene.c});

    // B 100 points above the band: free, at the frame under its view's left edge.
    const auto bView = editor.viewOf(scene.b);
    click(editor, pointer, middleOf(bView));
    const QPoint onB = middleOf(bView);
    double expected = -1;
    dragAlong(editor, pointer, onB, {onB + QPoint(0, -40), onB + QPoint(7, -100)}, [&] {
        const auto superview = bView->superview();
        ASSERT_TRUE(superview);
        const double x = timeline->compositionView()->convertFrom(bView->frame().origin, superview.get()).x;
        expected = composition.frameTime(x / 25);
    });
    EXPECT_EQ(scene.b->storyline(), nullptr);
    EXPECT_EQ(main->tracks(), (Composition::Tracks {scene.a, scene.c}));
    EXPECT_DOUBLE_EQ(composition.offset(scene.b), expected);
    EXPECT_NEAR(expected, 7 + 7.0 / 25, 1.0 / 24);

    for (const auto& origin : origins) {
        EXPECT_EQ(origin.x, std::round(origin.x));
        EXPECT_EQ(origin.y, std::round(origin.y));
    }
    EXPECT_FALSE(origins.empty());
}

TEST_F(PositionTimelineActionTest, ATrackLeavesItsStorylineOnlyWhenThePointerLeavesItsRows)
{
    Editor editor;
    auto a = studioTest::colouredStill(QColor(70, 110, 200), 6);
    auto d = studioTest::colouredStill(QColor(200, 150, 60), 3);
    auto e = studioTest::colouredStill(QColor(150, 80, 190), 3);
    auto composition = Composition::make(std::nullopt, 24.0, Composition::Tracks {a, d, e});
    const auto main = composition->storyline({a});
    composition->setMainStoryline(main);
    const auto side = composition->storyline({d, e});
    composition->setOffset(1, side);
    composition->normalize();
    editor.show(composition);
    settle(editor);
    auto* timeline = editor.timeline;
    support::PointerDriver pointer(*timeline);
    ASSERT_EQ(side->tracks(), (Composition::Tracks {d, e}));

    // Along its own storyline past its end: still in it.
    const auto eView = editor.viewOf(e);
    click(editor, pointer, middleOf(eView));
    const QPoint onE = middleOf(eView);
    dragAlong(editor, pointer, onE, {onE + QPoint(60, 0), onE + QPoint(160, 0)});
    EXPECT_EQ(e->storyline(), side);
    EXPECT_EQ(side->tracks(), (Composition::Tracks {d, e}));

    // D down onto the main storyline's rows, past A's end: into the main storyline, out of S.
    const auto dView = editor.viewOf(d);
    click(editor, pointer, middleOf(dView));
    const QPoint onD = middleOf(dView);
    PointerDrag drag(editor, pointer, onD);
    const int mainY = middleOf(editor.viewOf(a)).y();
    const int pastA = int(frameInTimeline(editor.viewOf(a)).maxX()) + 30;
    drag.to(onD + QPoint(10, 10));
    drag.to({pastA, mainY});
    drag.release();
    EXPECT_EQ(d->storyline(), main);
    EXPECT_EQ(main->tracks(), (Composition::Tracks {a, d}));
    EXPECT_EQ(side->tracks(), (Composition::Tracks {e}));
}

TEST_F(PositionTimelineActionTest, OnlyASelectedTrackMoves)
{
    Editor editor;
    ThreeTracks scene(editor);
    auto* timeline = editor.timeline;
    support::PointerDriver pointer(*timeline);
    const auto before = scene.composition->snapshot();
    const auto cView = editor.viewOf(scene.c);
    ASSERT_FALSE(cView->isSelected());
    pointer.drag(middleOf(cView));
    EXPECT_FALSE(timeline->interaction()->position()->receive(eventOf(EventType::leftMouseDragged)));
    EXPECT_FALSE(timeline->interaction()->position()->receive(eventOf(EventType::leftMouseDragged), cView));
    EXPECT_FALSE(platform::ui::MouseTracking::isTracking(timeline));
    EXPECT_FALSE(cView->isDragging());
    EXPECT_FALSE(before->isMutable());
    // Selected but not a drag: nothing either.
    click(editor, pointer, middleOf(cView));
    EXPECT_FALSE(timeline->interaction()->position()->receive(eventOf(EventType::leftMouseDown), cView));
    EXPECT_FALSE(before->isMutable());
}

TEST_F(PositionTimelineActionTest, EachDragIsOneStepAndADragBackIsNone)
{
    Editor editor;
    ThreeTracks scene(editor);
    auto& composition = *scene.composition;
    auto* timeline = editor.timeline;
    auto* stack = editor.window->undoStack();
    support::PointerDriver pointer(*timeline);
    const auto cView = editor.viewOf(scene.c);
    click(editor, pointer, middleOf(cView));

    // Out and back to where it started: nothing changed, nothing recorded.
    const auto untouched = composition.snapshot();
    const QPoint grab = middleOf(cView);
    dragAlong(editor, pointer, grab, {grab + QPoint(40, -30), grab + QPoint(-3, 2), grab});
    EXPECT_EQ(stack->count(), 0);
    EXPECT_FALSE(untouched->isMutable());

    scene.dropCBetweenAAndB(editor, pointer);
    ASSERT_EQ(composition.mainStoryline()->tracks(), (Composition::Tracks {scene.a, scene.c, scene.b}));
    const auto after = composition.snapshot();
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText().toStdString(), "Position");
    stack->undo();
    EXPECT_FALSE(untouched->isMutable());
    EXPECT_EQ(composition.mainStoryline()->tracks(), (Composition::Tracks {scene.a, scene.b}));
    EXPECT_EQ(scene.c->storyline(), nullptr);
    EXPECT_EQ(offsetsOf(composition, {scene.a, scene.b, scene.c}), (std::vector<double> {0, 4, 2}));
    stack->redo();
    EXPECT_FALSE(after->isMutable());
    EXPECT_EQ(composition.mainStoryline()->tracks(), (Composition::Tracks {scene.a, scene.c, scene.b}));
}

// ---- Screenshots

class TimelineDragScreenshotTest : public support::WindowManagerTest {
protected:
    support::PrivateCacheHome cache;
};

TEST_F(TimelineDragScreenshotTest, ShowsADraggedTrackATrimAndTheirResults)
{
    Editor editor({800, 300});
    ThreeTracks scene(editor);
    auto* timeline = editor.timeline;
    support::PointerDriver pointer(*timeline);
    const auto shoot = [&](const QString& state) {
        EXPECT_TRUE(support::pumpUntil([&] {
            editor.scrollView->grab();
            for (const auto& view : timeline->compositionView()->trackViews())
                if (view->previewView() && !view->previewView()->isHidden() && view->previewView()->thumbnailCount() == 0)
                    return false;
            return true;
        }, 60s)) << state.toStdString();
        support::writeScreenshot(editor.scrollView->grab().toImage(), state);
    };

    const auto cView = editor.viewOf(scene.c);
    click(editor, pointer, middleOf(cView));
    scene.dropCBetweenAAndB(editor, pointer, [&] { shoot("a track being dragged"); });
    shoot("after the position drag");

    const auto handle = editor.viewOf(scene.b)->leftTrimHandleView();
    click(editor, pointer, middleOf(handle));
    ASSERT_TRUE(handle->isSelected());
    dragAlong(editor, pointer, middleOf(handle), {middleOf(handle) + QPoint(25, 0)}, [&] { shoot("a trim in progress"); });
    EXPECT_DOUBLE_EQ(scene.b->container()->trim().start, 1.0);
    shoot("after the trim");
}

}}
}
