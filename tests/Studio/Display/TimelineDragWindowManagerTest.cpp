#include "TimelineEditorFixture.hpp"

#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"

#include "Platform/UI/MouseTracking.hpp"

#include "Studio/UI/View/Studio/TrackPreviewView.hpp"

#include "Support/Compositor.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QUndoStack>
#include <QWindow>

#include <chrono>
#include <cmath>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using studioTest::Editor;

using studioTest::middleOf;

// The real pointer of the X server, moved to points of the timeline.
struct RealPointer {
    explicit RealPointer(TimelineView& timeline) : timeline(timeline) { }
    void moveTo(QPoint point)
    {
        const QPoint root = timeline.mapToGlobal(point);
        input.movePointer(std::int16_t(root.x()), std::int16_t(root.y()));
        input.sync();
    }
    TimelineView& timeline;
    support::XvfbInput input;
};

// The editor shown on the X server, key and exposed.
void showOnScreen(Editor& editor)
{
    editor.window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return editor.window->windowHandle()->isExposed() && editor.window->isKeyWindow(); }, 60s));
    editor.layOut();
}

// The screen as it shows the editor once its thumbnails are in and it has painted.
void shootScreen(Editor& editor, const QString& state)
{
    EXPECT_TRUE(support::pumpUntil([&] {
        for (const auto& view : editor.timeline->compositionView()->trackViews())
            if (view->previewView() && !view->previewView()->isHidden() && view->previewView()->thumbnailCount() == 0)
                return false;
        return true;
    }, 60s)) << state.toStdString();
    editor.timeline->repaint();
    QCoreApplication::processEvents();
    // A compositing manager puts what the window drew on the screen on its own time: the
    // screen is shot once it shows the visible timeline as drawn.
    auto* clip = editor.timeline->parentWidget();
    const QImage drawn = clip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect onScreen(clip->mapToGlobal(QPoint(0, 0)), clip->size());
    EXPECT_TRUE(support::pumpUntil([&] {
        const auto shown = QGuiApplication::primaryScreen()->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
        return shown.toImage().convertToFormat(QImage::Format_RGB32) == drawn;
    }, 60s)) << state.toStdString();
    support::writeRootScreenshot(state);
}

class TrimTimelineActionOnScreenTest : public support::WindowManagerTest { };
class PositionTimelineActionOnScreenTest : public support::WindowManagerTest { };

TEST_F(TrimTimelineActionOnScreenTest, ARealDragOfTheLeftHandleTrimsOnTheFrameGrid)
{
    Editor editor;
    auto anchor = studioTest::colouredStill(QColor(40, 160, 40), 1);
    auto track = studioTest::colouredStill(QColor(200, 150, 60), 10);
    auto composition = Composition::make(std::nullopt, 24.0, Composition::Tracks {anchor, track});
    composition->setOffset(2, track);
    editor.show(composition);
    showOnScreen(editor);
    auto* timeline = editor.timeline;
    RealPointer pointer(*timeline);

    const auto handle = editor.viewOf(track)->leftTrimHandleView();
    const QPoint onHandle = middleOf(handle);
    pointer.moveTo(onHandle);
    pointer.input.buttonPress(1);
    ASSERT_TRUE(support::pumpUntil([&] { return handle->isSelected(); }, 60s));
    pointer.moveTo(onHandle + QPoint(0, 1));
    ASSERT_TRUE(support::pumpUntil([&] { return platform::ui::MouseTracking::isTracking(timeline); }, 60s));
    pointer.moveTo(onHandle + QPoint(25, 1));
    ASSERT_TRUE(support::pumpUntil([&] { return track->container()->trim().start != 0; }, 60s));
    pointer.input.buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !platform::ui::MouseTracking::isTracking(timeline); }, 60s));

    EXPECT_EQ(track->container()->trim(), (Trim {1, 0}));
    EXPECT_DOUBLE_EQ(composition->offset(track), 3.0);
    EXPECT_DOUBLE_EQ(composition->offset(anchor), 0.0);
    EXPECT_EQ(editor.window->undoStack()->count(), 1);
    EXPECT_EQ(editor.window->undoStack()->undoText().toStdString(), "Trim");
}

// C (free, 2–5 s) dragged by the real pointer onto the main storyline of A (0–4 s) and
// B (4–8 s), between their middles; the screen is shot during the drag and after it.
void dragAFreeTrackIntoTheMainStoryline(const QString& screen)
{
    Editor editor;
    auto a = studioTest::colouredStill(QColor(70, 110, 200), 4);
    auto b = studioTest::colouredStill(QColor(60, 170, 90), 4);
    auto c = studioTest::colouredStill(QColor(200, 150, 60), 3);
    auto composition = studioTest::storylineAndFreeTrack(a, b, c, 2);
    editor.show(composition);
    showOnScreen(editor);
    auto* timeline = editor.timeline;
    RealPointer pointer(*timeline);

    const auto cView = editor.viewOf(c);
    const QPoint grab = middleOf(cView);
    const int mainY = middleOf(editor.viewOf(a)).y();
    pointer.moveTo(grab);
    pointer.input.buttonPress(1);
    ASSERT_TRUE(support::pumpUntil([&] { return cView->isSelected(); }, 60s));
    pointer.moveTo(grab + QPoint(1, 0));
    ASSERT_TRUE(support::pumpUntil([&] { return cView->isDragging(); }, 60s));
    const auto lifted = cView->frame().origin;
    pointer.moveTo(grab + QPoint(3, 20));
    ASSERT_TRUE(support::pumpUntil([&] { return cView->frame().origin.y != lifted.y; }, 60s));
    pointer.moveTo({131, mainY});
    ASSERT_TRUE(support::pumpUntil([&] { return c->storyline() == composition->mainStoryline(); }, 60s));
    shootScreen(editor, "a track being dragged, " + screen);
    pointer.input.buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !platform::ui::MouseTracking::isTracking(timeline); }, 60s));

    EXPECT_FALSE(cView->isDragging());
    EXPECT_EQ(composition->mainStoryline()->tracks(), (Composition::Tracks {a, c, b}));
    EXPECT_DOUBLE_EQ(composition->offset(a), 0.0);
    EXPECT_DOUBLE_EQ(composition->offset(c), 4.0);
    EXPECT_DOUBLE_EQ(composition->offset(b), 7.0);
    EXPECT_EQ(editor.window->undoStack()->count(), 1);
    EXPECT_EQ(editor.window->undoStack()->undoText().toStdString(), "Position");
    shootScreen(editor, "after the position drag, " + screen);
}

// C (free, 2–5 s) dragged down a point at a time by the real pointer until it joins the
// main storyline, then `past` points further before the release: joining closes C's
// row up, which moves the storyline on the screen, yet C stays in it; one undo frees it.
TEST_F(PositionTimelineActionOnScreenTest, ATrackThatJoinedAStorylineStaysWhenReleasedPastTheJoin)
{
    for (const int past : {0, 1, 3, 10}) {
        SCOPED_TRACE(past);
        Editor editor;
        auto a = studioTest::colouredStill(QColor(70, 110, 200), 4);
        auto b = studioTest::colouredStill(QColor(60, 170, 90), 4);
        auto c = studioTest::colouredStill(QColor(200, 150, 60), 3);
        auto composition = studioTest::storylineAndFreeTrack(a, b, c, 2);
        editor.show(composition);
        showOnScreen(editor);
        auto* timeline = editor.timeline;
        RealPointer pointer(*timeline);
        const auto main = composition->mainStoryline();
        const auto cView = editor.viewOf(c);

        const QPoint grab = middleOf(cView);
        pointer.moveTo(grab);
        pointer.input.buttonPress(1);
        ASSERT_TRUE(support::pumpUntil([&] { return cView->isSelected(); }, 60s));
        pointer.moveTo(grab + QPoint(1, 0));
        ASSERT_TRUE(support::pumpUntil([&] { return cView->isDragging(); }, 60s));
        // Each point down is waited for until the view has followed it.
        const auto moveTo = [&](QPoint point) {
            const auto before = cView->convertTo(cView->bounds(), nullptr);
            pointer.moveTo(point);
            return support::pumpUntil([&] { return cView->convertTo(cView->bounds(), nullptr) != before; }, 60s);
        };
        int down = 0;
        while (c->storyline() != main && down < 200) {
            ASSERT_TRUE(moveTo(grab + QPoint(1, ++down)));
        }
        ASSERT_EQ(c->storyline(), main) << "joined " << down << " points down";
        if (past > 0) {
            ASSERT_TRUE(moveTo(grab + QPoint(1, down + past)));
        }
        pointer.input.buttonRelease(1);
        ASSERT_TRUE(support::pumpUntil([&] { return !platform::ui::MouseTracking::isTracking(timeline); }, 60s));

        EXPECT_EQ(c->storyline(), main);
        EXPECT_EQ(main->tracks().size(), 3u);
        auto* undo = editor.window->undoStack();
        ASSERT_EQ(undo->count(), 1);
        EXPECT_EQ(undo->undoText().toStdString(), "Position");
        undo->undo();
        EXPECT_EQ(c->storyline(), nullptr);
        EXPECT_EQ(main->tracks(), (Composition::Tracks {a, b}));
        EXPECT_DOUBLE_EQ(composition->offset(c), 2.0);
    }
}

TEST_F(PositionTimelineActionOnScreenTest, ARealDragPutsAFreeTrackIntoTheMainStoryline)
{
    dragAFreeTrackIntoTheMainStoryline("plain");
}

TEST_F(PositionTimelineActionOnScreenTest, ARealDragPutsAFreeTrackIntoTheMainStorylineUnderACompositingManager)
{
    support::Compositor compositor;
    ASSERT_TRUE(compositor.started());
    dragAFreeTrackIntoTheMainStoryline("composited");
}

}}
}
