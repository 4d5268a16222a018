#include "FakeSource.hpp"
#include "TimelineEditorFixture.hpp"
#include "TimelineViewFixture.hpp"

#include "Studio/Extension/Cursor.hpp"
#include "Studio/Media/Image.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/Component/ClipView.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineHeadView.hpp"
#include "Studio/UI/View/Timeline/TimelineRenderProgressIndicator.hpp"
#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Reactive/TestScheduler.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/TrackingArea.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"

#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <chrono>
#include <cmath>
#include <limits>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using petrin::Rect;
using platform::display::EventMask;
using platform::display::EventType;
using platform::ui::ViewNode;

using studioTest::CountingTimelineView;
using studioTest::Editor;
using studioTest::still;

class TimelineViewTest : public support::WidgetTest { };

// ---- State and zoom

TEST_F(TimelineViewTest, StartsEmptyAtTheDefaultZoom)
{
    TimelineView view;
    EXPECT_EQ(view.secondLength(), 25);
    EXPECT_EQ(view.time(), 0);
    EXPECT_EQ(view.renderer(), nullptr);
    EXPECT_EQ(view.composition(), nullptr);
    EXPECT_TRUE(view.selection().empty());
    EXPECT_EQ(view.compositionView()->composition(), nullptr);
    EXPECT_EQ(view.workspace(), nullptr);
    // The four nodes in their order, the head in front.
    const auto& nodes = view.rootNode()->subviews();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0], view.compositionView());
    EXPECT_EQ(nodes[1], view.rulerView());
    EXPECT_EQ(nodes[2], view.renderProgressIndicator());
    EXPECT_EQ(nodes[3], view.headView());
    EXPECT_EQ(view.rulerView()->secondLength(), 25);
    EXPECT_EQ(view.renderProgressIndicator()->secondLength(), 25);
    EXPECT_EQ(view.compositionView()->secondLength(), 25);
    // The interaction works on this view.
    EXPECT_EQ(view.interaction()->timeline(), &view);
    for (const auto& action : view.interaction()->actions())
        EXPECT_EQ(action->timeline(), &view);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(view.acceptsFirstResponder());
}

TEST_F(TimelineViewTest, SendsEachNewZoomOnceAndRefusesWhatIsNoZoom)
{
    TimelineView view;
    std::vector<double> sent;
    auto reactive = view.reactive();
    auto subscription = bindle::autodispose(reactive.secondLength->signal().observeValues([&](double value) { sent.push_back(value); }));
    view.rootNode()->layoutSubtreeIfNeeded();
    ASSERT_FALSE(view.rootNode()->needsLayout());

    view.setSecondLength(25);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(view.rootNode()->needsLayout());

    view.setSecondLength(40);
    EXPECT_EQ(sent, std::vector<double> {40});
    EXPECT_TRUE(view.rootNode()->needsLayout());
    EXPECT_EQ(view.rulerView()->secondLength(), 40);
    EXPECT_EQ(view.renderProgressIndicator()->secondLength(), 40);
    EXPECT_EQ(view.compositionView()->secondLength(), 40);

    struct Case {
        const char* name;
        double value;
        double expected;
    };
    const Case cases[] {
        {"zero", 0, 40},
        {"negative", -1, 40},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 40},
        {"infinite", std::numeric_limits<double>::infinity(), 40},
        {"above the range", 900, 500},
        {"below the range", 1, 1.25},
        {"inside", 3.1, 3.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        const double before = view.secondLength();
        view.setSecondLength(c.value);
        EXPECT_EQ(view.secondLength(), c.expected);
        EXPECT_EQ(sent, c.expected == before ? std::vector<double> {} : std::vector<double> {c.expected});
    }

    // The property writes through the view.
    reactive.secondLength->setValue(60);
    EXPECT_EQ(view.secondLength(), 60);
    EXPECT_EQ(reactive.secondLength->value(), 60);
}

TEST_F(TimelineViewTest, SelectsTracksThroughTheCompositionView)
{
    Editor editor;
    auto first = still(2);
    auto second = still(3);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {first, second});
    editor.show(composition);
    auto reactive = editor.timeline->reactive();
    std::vector<TimelineView::Selection> sent;
    auto subscription = bindle::autodispose(reactive.selection->signal().observeValues([&](const TimelineView::Selection& tracks) { sent.push_back(tracks); }));

    editor.timeline->setSelection({second, first});
    EXPECT_EQ(editor.timeline->selection(), (TimelineView::Selection {second, first}));
    EXPECT_TRUE(editor.viewOf(first)->isSelected());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (TimelineView::Selection {second, first}));

    // A selection made in the composition view is the timeline's.
    editor.timeline->compositionView()->setSelectedTrackViews({editor.viewOf(first)});
    EXPECT_EQ(editor.timeline->selection(), TimelineView::Selection {first});
    EXPECT_EQ(reactive.selection->value(), TimelineView::Selection {first});
    EXPECT_EQ(sent.back(), TimelineView::Selection {first});

    reactive.selection->setValue({});
    EXPECT_TRUE(editor.timeline->selection().empty());
}

// ---- Geometry

TEST_F(TimelineViewTest, PutsTheHeadAtTheTime)
{
    TimelineView view;
    struct Case {
        double secondLength;
        double time;
        double x;
    };
    const Case cases[] {{25, 2.0, 76}, {25, 0, 26}, {25, 0.1, 29}, {100, 1.5, 176}, {25, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondLength << " points per second at " << c.time << " s");
        view.setSecondLength(c.secondLength);
        view.setTime(c.time);
        EXPECT_EQ(view.time(), c.time);
        EXPECT_EQ(view.headView()->frame().minX(), c.x);
        EXPECT_EQ(view.headView()->frame().width(), 9);
    }
}

TEST_F(TimelineViewTest, PinsTheRulerToTheTopOfTheVisibleArea)
{
    Editor editor({500, 200});
    Composition::Tracks tracks;
    for (int index = 0; index < 6; ++index)
        tracks.push_back(still(2 + index));
    editor.show(Composition::make(std::nullopt, std::nullopt, tracks));
    ASSERT_GT(editor.timeline->documentSize().height(), 400);
    const double width = editor.timeline->documentSize().width();

    editor.clipView->setBoundsOrigin({0, 120});
    ASSERT_EQ(editor.clipView->bounds().minY(), 120);
    EXPECT_EQ(editor.timeline->visibleRect(), Rect::make(0, 120, 500, 200));
    EXPECT_EQ(editor.timeline->rulerView()->frame(), Rect::make(30, 120, width, 25));
    EXPECT_EQ(editor.timeline->headView()->frame().minY(), 127);
    EXPECT_EQ(editor.timeline->headView()->frame().height(), 200 - 7);
    EXPECT_EQ(editor.timeline->renderProgressIndicator()->frame().minY(), 120);
    // What shows at the clip view's top is the ruler, under a point there too.
    const auto underTop = editor.timeline->hitTest(QPointF(200, 10));
    ASSERT_TRUE(underTop);
    EXPECT_TRUE(underTop == editor.timeline->rulerView() || underTop->isDescendant(*editor.timeline->rulerView()));
    // Scrolling moves the header alone: the tracks stay where the layout put them.
    const auto tracksFrame = editor.timeline->compositionView()->frame();
    editor.clipView->setBoundsOrigin({0, 60});
    EXPECT_EQ(editor.timeline->rulerView()->frame().minY(), 60);
    EXPECT_EQ(editor.timeline->compositionView()->frame(), tracksFrame);

    // Above the view's top (the document pulled down) the ruler stays at the top.
    editor.clipView->setBoundsOrigin({0, 0});
    editor.timeline->move(0, 15);
    ASSERT_EQ(editor.timeline->visibleRect().minY(), -15);
    editor.timeline->layoutRulerView();
    EXPECT_EQ(editor.timeline->rulerView()->frame().minY(), 0);
    EXPECT_EQ(editor.timeline->headView()->frame().minY(), 7);
    EXPECT_EQ(editor.timeline->renderProgressIndicator()->frame().minY(), 0);
}

TEST_F(TimelineViewTest, CentresTheTracksBetweenTheHeaderAndTheBottomPad)
{
    Editor editor({500, 300});
    // A main storyline of one track: 60 points and a band of 10 above and below.
    auto track = still(4);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {track});
    composition->setMainStoryline(composition->storyline({track}));
    editor.show(composition);
    EXPECT_EQ(editor.timeline->documentSize(), QSize(500, 300));
    EXPECT_EQ(editor.timeline->rulerView()->frame().height(), 25);
    const auto frame = editor.timeline->compositionView()->frame();
    EXPECT_EQ(frame, Rect::make(30, 115, 500, 80));
    EXPECT_EQ(editor.timeline->renderProgressIndicator()->frame(), Rect::make(30, 0, 500, 6));
    // 4 s at 25 points per second between two pads; 80 points between the header and the pad.
    EXPECT_EQ(editor.timeline->intrinsicContentSize(), petrin::Size(2 * 30 + 100, 80 + 35 + 25));
}

TEST_F(TimelineViewTest, TakesItsIntrinsicSizeAndAtLeastTheClipView)
{
    Editor editor({300, 150});
    auto track = still(4);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {track});
    editor.show(composition);
    // One free track: 60 points high, 100 wide.
    EXPECT_EQ(editor.timeline->documentSize(), QSize(300, 150));

    editor.timeline->setSecondLength(100);
    EXPECT_EQ(editor.timeline->documentSize(), QSize(460, 150));

    // The clip view growing grows the view with it.
    editor.window->setContentSize(QSize(600, 200));
    ASSERT_TRUE(support::pumpUntil([&] { return editor.clipView->size() == QSize(600, 200); }, 60s));
    EXPECT_EQ(editor.timeline->documentSize(), QSize(600, 200));
}

TEST_F(TimelineViewTest, GrowthKeepsTheVisibleTracksInPlace)
{
    Editor editor({400, 100});
    auto first = still(4);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {first});
    editor.show(composition);
    ASSERT_EQ(editor.timeline->documentSize().height(), 120);
    editor.clipView->setBoundsOrigin({0, 10});
    ASSERT_EQ(editor.clipView->bounds().minY(), 10);

    struct Step {
        const char* name;
        std::function<void()> edit;
        int height;
        double origin;
    };
    auto second = still(4);
    auto third = still(4);
    const Step steps[] {
        {"a second overlapping track", [&] { composition->add(second); }, 120 + 65, 10 + 65},
        {"a third", [&] { composition->add(third); }, 120 + 2 * 65, 10 + 2 * 65},
        {"scrolled up", [&] { editor.clipView->setBoundsOrigin({0, 20}); }, 120 + 2 * 65, 20},
        {"a track removed", [&] { composition->remove(third); }, 120 + 65, 20},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->documentSize().height() == step.height; }, 60s)) << editor.timeline->documentSize().height();
        EXPECT_EQ(editor.clipView->bounds().minY(), step.origin);
    }
}

// ---- Hit testing

TEST_F(TimelineViewTest, HitsThroughThePlayHead)
{
    Editor editor;
    auto track = still(4);
    editor.show(Composition::make(std::nullopt, std::nullopt, Composition::Tracks {track}));
    editor.timeline->setTime(1);
    const auto head = editor.timeline->headView()->frame();
    const auto trackFrame = editor.viewOf(track)->convertTo(editor.viewOf(track)->bounds(), nullptr);
    // The head's line over the track, in the clip view's coordinates (the view's superview).
    const QPointF onHead(head.midX(), trackFrame.midY());
    ASSERT_GE(onHead.y(), head.minY());
    const auto hit = editor.timeline->hitTest(onHead - QPointF(editor.clipView->bounds().minX(), editor.clipView->bounds().minY()));
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == editor.viewOf(track) || hit->isDescendant(*editor.viewOf(track)));

    // The empty area stands for the view: its root node.
    EXPECT_EQ(editor.timeline->hitTest(QPointF(10, 5)), editor.timeline->rootNode());
    // Outside the bounds, nothing.
    EXPECT_EQ(editor.timeline->hitTest(QPointF(-1, 5)), nullptr);
    EXPECT_EQ(editor.timeline->hitTest(QPointF(10, editor.timeline->height() + 1)), nullptr);

    // The chain an action sees: the hit node up to the root, nearest first.
    const auto& select = editor.timeline->interaction()->select();
    const QPointF inWindow = editor.clipView->mapTo(editor.window.get(), onHead.toPoint());
    const auto chain = select->views(inWindow, nullptr);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain.front(), hit);
    EXPECT_EQ(chain.back(), editor.timeline->rootNode());
    for (std::size_t index = 1; index < chain.size(); ++index)
        EXPECT_EQ(chain[index], chain[index - 1]->superview());
    EXPECT_EQ(select->views(onHead, editor.clipView), chain);
    EXPECT_EQ(select->views(QPointF(-20, -20), editor.clipView), decltype(chain) {});
    // A timeline outside any superview has no chain.
    TimelineView alone;
    EXPECT_TRUE(alone.interaction()->select()->views(QPointF(10, 10), nullptr).empty());
}

// ---- Events

// An action that counts what it is offered and answers as told.
class CountingAction : public TimelineAction {
public:
    CountingAction(EventMask mask, bool answer, bool performs = true) : m_answer(answer), m_performs(performs) { setGestures(mask); }
    std::vector<EventType> offered;
    bool canPerform() const override { return m_performs && TimelineAction::canPerform(); }
    bool receive(const platform::display::Event& event) override
    {
        offered.push_back(event.type);
        return m_answer;
    }

private:
    bool m_answer;
    bool m_performs;
};

TEST_F(TimelineViewTest, OffersEachEventToEveryPerformableActionListeningForIt)
{
    Editor editor;
    editor.show(Composition::make(std::nullopt, std::nullopt, Composition::Tracks {still(4)}));
    auto first = std::make_shared<CountingAction>(0x44, true);
    auto second = std::make_shared<CountingAction>(0x40, true);
    auto idle = std::make_shared<CountingAction>(0x40, true, false);
    auto pointer = std::make_shared<CountingAction>(0x22, false);
    auto keys = std::make_shared<CountingAction>(0x400, false);
    editor.timeline->interaction()->setActions({first, second, idle, pointer, keys});
    ASSERT_FALSE(idle->isPerformable());

    const QPointF at(100, 60);
    QMouseEvent drag(QEvent::MouseMove, at, editor.timeline->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    drag.setAccepted(false);
    QApplication::sendEvent(editor.timeline, &drag);
    // Both take it; the second is offered it although the first took it already.
    EXPECT_EQ(first->offered, std::vector<EventType> {EventType::leftMouseDragged});
    EXPECT_EQ(second->offered, std::vector<EventType> {EventType::leftMouseDragged});
    EXPECT_TRUE(idle->offered.empty());
    EXPECT_TRUE(pointer->offered.empty());

    QMouseEvent move(QEvent::MouseMove, at, editor.timeline->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor.timeline, &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, editor.timeline->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.timeline, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, editor.timeline->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor.timeline, &release);
    EXPECT_EQ(pointer->offered, (std::vector<EventType> {EventType::mouseMoved, EventType::leftMouseDown}));
    EXPECT_EQ(first->offered, (std::vector<EventType> {EventType::leftMouseDragged, EventType::leftMouseUp}));
    EXPECT_EQ(second->offered.size(), 1u);

    // A key no action takes goes up to the scroll view.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
    QApplication::sendEvent(editor.timeline, &key);
    EXPECT_EQ(keys->offered, std::vector<EventType> {EventType::keyDown});
    EXPECT_EQ(editor.scrollView->keys, std::vector<int> {Qt::Key_Z});
    // One an action takes stays with the timeline.
    auto taking = std::make_shared<CountingAction>(0x400, true);
    editor.timeline->interaction()->setActions({keys, taking});
    QKeyEvent taken(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(editor.timeline, &taken);
    EXPECT_EQ(taking->offered, std::vector<EventType> {EventType::keyDown});
    EXPECT_EQ(editor.scrollView->keys, std::vector<int> {Qt::Key_Z});
}

// ---- Renderer

TEST_F(TimelineViewTest, FollowsTheRenderersPendingFramesAtABoundedPace)
{
    auto clock = platform::reactive::TestScheduler::make();
    Editor editor({600, 300}, clock);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {still(4)});
    auto renderer = Renderer::make(composition);
    editor.timeline->setRenderer(renderer);
    EXPECT_EQ(editor.timeline->composition(), composition);
    EXPECT_EQ(editor.timeline->compositionView()->composition(), composition);
    // Nothing is shown before the first change.
    EXPECT_EQ(editor.timeline->renderUpdates, 0);

    // 100 changes within 0.2 s.
    Renderer::FrameSet frames;
    for (std::int64_t frame = 0; frame < 100; ++frame) {
        frames.insert(frame);
        renderer->setPendingFrames(frames);
        clock->advance(2ms);
    }
    clock->advance(1s);
    support::pumpUntil([&] { return editor.timeline->renderProgressIndicator()->pendingFrames() == frames; }, 60s);
    EXPECT_EQ(editor.timeline->renderProgressIndicator()->pendingFrames(), frames);
    EXPECT_GE(editor.timeline->renderUpdates, 1);
    EXPECT_LE(editor.timeline->renderUpdates, 5);

    // A change of the composition's configuration shows at once, with its frame rate.
    const int before = editor.timeline->renderUpdates;
    composition->setFrameRate(30);
    composition->setSize(Size(640, 360));
    ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->renderUpdates > before; }, 60s));
    EXPECT_EQ(editor.timeline->renderProgressIndicator()->frameRate(), 30);

    // Without a renderer, nothing more.
    editor.timeline->setRenderer(nullptr);
    EXPECT_EQ(editor.timeline->compositionView()->composition(), nullptr);
    EXPECT_EQ(editor.timeline->composition(), nullptr);
    const int cleared = editor.timeline->renderUpdates;
    const auto shown = editor.timeline->renderProgressIndicator()->pendingFrames();
    renderer->setPendingFrames({1, 2, 3});
    composition->setFrameRate(25);
    clock->advance(1s);
    support::EventLoop::processPending();
    EXPECT_EQ(editor.timeline->renderUpdates, cleared);
    editor.timeline->updateRender();
    EXPECT_EQ(editor.timeline->renderProgressIndicator()->pendingFrames(), shown);
}

// ---- Cursor, tracking, drawing

TEST_F(TimelineViewTest, ShowsTheInteractionsCursorOverItsBounds)
{
    Editor editor;
    editor.show(Composition::make(std::nullopt, std::nullopt, Composition::Tracks {still(4)}));
    EXPECT_FALSE(editor.timeline->shownCursor());
    EXPECT_TRUE(editor.timeline->cursorRects().empty());

    const auto& cut = editor.timeline->interaction()->cut();
    cut->setCursor(cursor::bladeCursor());
    ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->cursorRects().size() == 1; }, 60s));
    EXPECT_EQ(editor.timeline->shownCursor(), cursor::bladeCursor());
    EXPECT_EQ(editor.timeline->cursorRects()[0].first, editor.timeline->rect());
    EXPECT_EQ(editor.timeline->cursorRects()[0].second, cursor::bladeCursor());

    cut->setCursor(std::nullopt);
    ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->cursorRects().empty(); }, 60s));
    EXPECT_FALSE(editor.timeline->shownCursor());
}

TEST_F(TimelineViewTest, KeepsOneTrackingAreaOverItsBounds)
{
    Editor editor({300, 150});
    editor.show(Composition::make(std::nullopt, std::nullopt, Composition::Tracks {still(4)}));
    const auto first = editor.timeline->trackingArea();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->options(), 35u);
    EXPECT_EQ(first->rect(), editor.timeline->rect());
    EXPECT_EQ(first->owner(), editor.timeline);

    // The view keeps the clip view's size, which a larger window changes.
    editor.window->setContentSize(QSize(400, 200));
    ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->trackingArea() != first; }, 60s));
    EXPECT_EQ(editor.timeline->trackingArea()->rect(), QRect(0, 0, 400, 200));
    EXPECT_EQ(editor.timeline->trackingArea()->rect(), editor.timeline->rect());
    const auto areas = platform::ui::trackingAreas(editor.timeline);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], editor.timeline->trackingArea());
}

TEST_F(TimelineViewTest, PaintsThePadOverTheScrollViewsBackground)
{
    Editor editor({400, 200});
    editor.show(Composition::make(std::nullopt, std::nullopt, Composition::Tracks {still(4)}));
    const QImage image = editor.scrollView->grab().toImage();
    EXPECT_EQ(editor.scrollView->backgroundColor(), Color::darkGrey());
    EXPECT_TRUE(editor.scrollView->drawsBackground());
    EXPECT_TRUE(studioTest::near(image.pixelColor(10, 150), TimelineView::Color::pad(), 1));
    EXPECT_TRUE(studioTest::near(image.pixelColor(380, 190), Color::darkGrey(), 1));
    EXPECT_NE(TimelineView::Color::pad(), Color::darkGrey());
}

// ---- On a display

using studioTest::colouredStill;

class TimelineViewScreenshotTest : public support::WindowManagerTest { };

TEST_F(TimelineViewScreenshotTest, ShowsTheTimelineInEachState)
{
    Editor editor({800, 320});
    // Draws until every track in view shows its thumbnails, then writes the window.
    const auto shoot = [&](const QString& state) {
        const auto visible = editor.timeline->visibleRect();
        const auto settled = [&] {
            editor.scrollView->grab();
            for (const auto& view : editor.timeline->compositionView()->trackViews()) {
                const auto frame = view->convertTo(view->bounds(), nullptr);
                const bool inView = frame.maxY() > visible.minY() && frame.minY() < visible.maxY() && frame.minX() < visible.maxX();
                if (inView && view->previewView() && view->previewView()->thumbnailCount() == 0)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(support::pumpUntil(settled, 60s)) << state.toStdString();
        const QImage image = editor.scrollView->grab().toImage();
        support::writeScreenshot(image, state);
        return image;
    };

    editor.show(Composition::make());
    const QImage empty = shoot("empty");
    EXPECT_TRUE(studioTest::near(empty.pixelColor(10, 200), TimelineView::Color::pad(), 1));
    EXPECT_TRUE(studioTest::near(empty.pixelColor(400, 200), Color::darkGrey(), 1));

    auto main1 = colouredStill(QColor(70, 110, 200), 4);
    auto main2 = colouredStill(QColor(60, 160, 90), 4);
    auto side1 = colouredStill(QColor(190, 120, 60), 1.5);
    auto side2 = colouredStill(QColor(170, 80, 160), 1.5);
    auto free1 = colouredStill(QColor(200, 190, 70), 2);
    auto free2 = colouredStill(QColor(90, 170, 180), 3);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {main1, main2, side1, side2, free1, free2});
    composition->setMainStoryline(composition->storyline({main1, main2}));
    composition->setOffset(2, composition->storyline({side1, side2}));
    composition->setOffset(1, free1);
    composition->setOffset(5.5, free2);
    auto renderer = Renderer::make(composition);
    editor.show(composition);
    editor.timeline->setTime(3);
    const QImage tracks = shoot("storylines and free tracks");
    // The head's line at 3 s: x = 30 + floor(75 − 4.5) + 1 = 101, its centre at 105.
    EXPECT_EQ(editor.timeline->headView()->frame().minX(), 101);

    editor.timeline->setSelection({free2});
    shoot("selected track");
    EXPECT_EQ(editor.timeline->selection(), TimelineView::Selection {free2});

    // Frames 24 to 72 (1 s to 3 s) and 120 to 150 still to render.
    Renderer::FrameSet pending;
    for (std::int64_t frame = 24; frame <= 72; ++frame)
        pending.insert(frame);
    for (std::int64_t frame = 120; frame <= 150; ++frame)
        pending.insert(frame);
    const auto& shown = editor.timeline->renderer();
    shown->setPendingFrames(pending);
    ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->renderProgressIndicator()->pendingFrames() == pending; }, 60s));
    const QImage progress = shoot("render progress");
    EXPECT_TRUE(studioTest::near(progress.pixelColor(80, 0), Color::deepRed(), 2));
    EXPECT_TRUE(studioTest::near(progress.pixelColor(170, 0), Color::deepRed(), 2));
    // Between the runs (3 s to 5 s), the ruler.
    EXPECT_FALSE(studioTest::near(progress.pixelColor(130, 0), Color::deepRed(), 2));
    const QColor ruler = progress.pixelColor(790, 3);

    // A short window shows part of the tracks; scrolled down, the ruler is still on top.
    editor.window->setContentSize(QSize(800, 170));
    ASSERT_TRUE(support::pumpUntil([&] { return editor.clipView->height() == 170; }, 60s));
    ASSERT_GT(editor.timeline->documentSize().height(), 170 + 60);
    editor.clipView->setBoundsOrigin({0, 60});
    ASSERT_EQ(editor.clipView->bounds().minY(), 60);
    const QImage scrolled = shoot("scrolled down");
    EXPECT_EQ(editor.timeline->rulerView()->frame().minY(), 60);
    EXPECT_EQ(scrolled.pixelColor(790, 3), ruler);
    EXPECT_TRUE(studioTest::near(scrolled.pixelColor(80, 0), Color::deepRed(), 2));

    editor.window->setContentSize(QSize(800, 320));
    ASSERT_TRUE(support::pumpUntil([&] { return editor.clipView->height() == 320; }, 60s));
    shown->setPendingFrames({});
    ASSERT_TRUE(support::pumpUntil([&] { return editor.timeline->renderProgressIndicator()->pendingFrames().empty(); }, 60s));
    for (double secondLength : {1.25, 25.0, 500.0}) {
        editor.timeline->setSecondLength(secondLength);
        editor.layOut();
        shoot(QStringLiteral("%1 points per second").arg(secondLength));
        // The main storyline's first track starts at the pad and is 4 s long.
        const auto first = editor.viewOf(main1)->convertTo(editor.viewOf(main1)->bounds(), nullptr);
        EXPECT_NEAR(first.width(), 4 * secondLength, 1) << secondLength;
        EXPECT_EQ(editor.timeline->documentSize().width(), std::max(800, int(std::ceil(60 + 8.5 * secondLength)))) << secondLength;
    }
}

}}
}
