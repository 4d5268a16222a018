#include "TimelineViewFixture.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/StorylineView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"

#include "Support/OutputCapture.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include "Platform/UI/ViewNodeHost.hpp"

#include <QCoreApplication>
#include <QWidget>

#include <thread>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Rect;
using platform::ui::ViewNode;
using studioTest::at;
using studioTest::near;
using studioTest::quietTrack;
using Views = std::vector<std::shared_ptr<TrackView>>;

class CompositionViewTest : public support::WidgetTest { };

// ---- Placement

TEST(CompositionViewPlacementTest, StacksOverlappingViewsBottomUpAroundTheMainStoryline)
{
    using Entry = CompositionView::PlacementEntry;
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<Rect> frames;
        petrin::Size size;
        double offset = 0;
    };
    const std::vector<Case> cases {
        {"main storyline alone", {{TimeRange(0, 4), {100, 40}, true}}, {Rect::make(0, 10, 100, 40)}, {100, 60}},
        {"a track after the main storyline", {{TimeRange(0, 4), {100, 40}, true}, {TimeRange(1, 2), {25, 30}, false}},
            {Rect::make(0, 45, 100, 40), Rect::make(25, 0, 25, 30)}, {100, 95}},
        {"a track before the main storyline", {{TimeRange(0, 1), {25, 30}, false}, {TimeRange(0, 4), {100, 40}, true}},
            {Rect::make(0, 65, 25, 30), Rect::make(0, 10, 100, 40)}, {100, 95}},
        {"overlapping free tracks", {{TimeRange(0, 2), {50, 30}, false}, {TimeRange(1, 3), {50, 30}, false}},
            {Rect::make(0, 35, 50, 30), Rect::make(25, 0, 50, 30)}, {75, 65}},
        {"touching tracks share the bottom line", {{TimeRange(0, 1), {25, 30}, false}, {TimeRange(1, 2), {25, 30}, false}},
            {Rect::make(0, 0, 25, 30), Rect::make(25, 0, 25, 30)}, {50, 30}},
        {"equal empty ranges are stacked", {{TimeRange(1, 1), {0, 30}, false}, {TimeRange(1, 1), {0, 30}, false}},
            {Rect::make(25, 35, 0, 30), Rect::make(25, 0, 0, 30)}, {0, 65}, 25},
        {"a start rounds half away from zero", {{TimeRange(0.02, 1), {25, 30}, false}}, {Rect::make(1, 0, 25, 30)}, {25, 30}, 1},
        {"content from two seconds on", {{TimeRange(2, 4), {50, 30}, false}, {TimeRange(3, 5), {50, 30}, false}},
            {Rect::make(50, 35, 50, 30), Rect::make(75, 0, 50, 30)}, {75, 65}, 50},
        {"nothing", {}, {}, {0, 0}},
    };
    std::vector<Rect> padded;
    CompositionView::Placement placement;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompositionView::place(c.entries, 25, padded, placement);
        EXPECT_EQ(placement.frames, c.frames);
        EXPECT_EQ(placement.size, c.size);
        EXPECT_EQ(placement.offset, c.offset);
    }
    // Warm, a placement of no more entries than before allocates nothing.
    CompositionView::place(cases[1].entries, 25, padded, placement);
    const auto* frames = placement.frames.data();
    const auto* scratch = padded.data();
    CompositionView::place(cases[2].entries, 25, padded, placement);
    EXPECT_EQ(placement.frames.data(), frames);
    EXPECT_EQ(padded.data(), scratch);
}

// ---- A real composition

// A main storyline of one 4 s track, then a free 1 s track at 1 s.
struct Scene {
    Scene()
    {
        composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {mainTrack, freeTrack});
        main = composition->storyline({mainTrack});
        composition->setMainStoryline(main);
        composition->setOffset(1, freeTrack);
        view->setComposition(composition);
    }

    std::shared_ptr<TrackView> viewOf(const std::shared_ptr<Track>& track) const
    {
        for (const auto& trackView : view->trackViews())
            if (trackView->track() == track)
                return trackView;
        return nullptr;
    }

    std::shared_ptr<Track> mainTrack = quietTrack(4);
    std::shared_ptr<Track> freeTrack = quietTrack(1);
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Storyline> main;
    std::shared_ptr<CompositionView> view = ViewNode::make<CompositionView>();
};

TEST_F(CompositionViewTest, LaysOutAndPaintsTheMainStorylineBand)
{
    Scene scene;
    ASSERT_EQ(scene.view->storylineViews().size(), 1u);
    const auto storylineView = scene.view->storylineViews()[0];
    const auto freeView = scene.viewOf(scene.freeTrack);
    ASSERT_TRUE(freeView);
    EXPECT_EQ(scene.view->intrinsicContentSize(), petrin::Size(100, 145));
    const auto image = studioTest::render(*scene.view, 200, 145);
    EXPECT_EQ(freeView->frame(), Rect::make(25, 0, 25, 60));
    EXPECT_EQ(storylineView->frame(), Rect::make(0, 75, 100, 60));
    EXPECT_EQ(scene.viewOf(scene.mainTrack)->superview(), storylineView);
    // The band runs across the whole width, from 10 above the storyline to 10 below.
    const QColor band(41, 41, 41);
    for (double y : {65.5, 70.5, 140.5, 144.5})
        for (double x : {0.5, 150.5, 199.5})
            EXPECT_TRUE(near(at(image, x, y), band, 1)) << x << ", " << y << ": " << at(image, x, y).name().toStdString();
    EXPECT_FALSE(near(at(image, 150.5, 60.5), band, 1));
    support::writeScreenshot(image, "CompositionView main storyline and free track");

    auto empty = ViewNode::make<CompositionView>();
    empty->setComposition(nullptr);
    EXPECT_EQ(empty->intrinsicContentSize(), petrin::Size(0, 0));
    const auto blank = studioTest::render(*empty, 50, 50);
    EXPECT_EQ(at(blank, 25, 25), QColor(30, 30, 30));
}

// ---- Hierarchy

// Counts the selections sent.
struct SelectionLog {
    explicit SelectionLog(CompositionView& view)
        : subscription(bindle::autodispose(view.reactive().selectedTrackViews->signal().observeValues([this](const Views& views) { sent.push_back(views); })))
    {
    }
    std::vector<Views> sent;
    bindle::AutodisposablePtr subscription;
};

TEST_F(CompositionViewTest, StoringNoCompositionRemovesEveryChild)
{
    Scene scene;
    const auto freeView = scene.viewOf(scene.freeTrack);
    scene.view->setSelectedTrackViews({freeView});
    SelectionLog log(*scene.view);
    scene.view->setComposition(nullptr);
    EXPECT_TRUE(scene.view->subviews().empty());
    EXPECT_TRUE(scene.view->layoutViews().empty());
    EXPECT_TRUE(scene.view->trackViews().empty());
    EXPECT_TRUE(scene.view->storylineViews().empty());
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_TRUE(log.sent[0].empty());
    EXPECT_FALSE(freeView->isSelected());
    // Its model no longer reaches it.
    scene.composition->remove(scene.freeTrack);
    EXPECT_TRUE(scene.view->subviews().empty());
}

TEST_F(CompositionViewTest, ReusesAViewForATrackThatReplacesAnother)
{
    auto a = quietTrack(1);
    auto b = quietTrack(2);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {b});
    const auto withB = composition->snapshot();
    composition->remove(b);
    composition->add(a);
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    ASSERT_EQ(view->trackViews().size(), 1u);
    const auto viewOfA = view->trackViews()[0];
    view->setSelectedTrackViews({viewOfA});
    SelectionLog log(*view);
    // One restore posts one change with A gone and B there.
    withB->restore();
    ASSERT_EQ(view->trackViews().size(), 1u);
    EXPECT_EQ(view->trackViews()[0], viewOfA);
    EXPECT_EQ(viewOfA->track(), b);
    EXPECT_EQ(view->subviews().size(), 1u);
    // Deselected, so the next removal cannot hit a track the user never picked.
    EXPECT_FALSE(viewOfA->isSelected());
    EXPECT_TRUE(view->selectedTrackViews().empty());
    ASSERT_EQ(log.sent.size(), 1u);
    // Its observations were registered again: selecting it still reaches the selection.
    viewOfA->setSelected(true);
    EXPECT_EQ(view->selectedTrackViews(), Views {viewOfA});
}

TEST_F(CompositionViewTest, PutsStorylinesInThePlaceOfTheirFirstTrack)
{
    auto t1 = quietTrack(1);
    auto t2 = quietTrack(1);
    auto t3 = quietTrack(1);
    auto t4 = quietTrack(1);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {t1, t2, t3, t4});
    auto s = composition->storyline({t2, t3, t4});
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    ASSERT_EQ(view->storylineViews().size(), 1u);
    const auto storylineView = view->storylineViews()[0];
    ASSERT_EQ(view->trackViews().size(), 4u);
    const auto& trackViews = view->trackViews();
    EXPECT_EQ(view->layoutViews(), (std::vector<std::shared_ptr<ViewNode>> {trackViews[0], storylineView}));
    EXPECT_EQ(storylineView->trackViews(), (Views {trackViews[1], trackViews[2], trackViews[3]}));
    for (int index : {1, 2, 3})
        EXPECT_EQ(trackViews[index]->superview(), storylineView);
    EXPECT_EQ(trackViews[0]->superview(), view);
    // A track leaving its storyline moves into the composition view with its view.
    const auto viewOfT4 = trackViews[3];
    composition->remove(t4, s);
    EXPECT_EQ(viewOfT4->superview(), view);
    EXPECT_EQ(viewOfT4->track(), t4);
    // An empty storyline keeps a hidden view that is not laid out.
    composition->remove({t2, t3}, s);
    if (composition->contains(s)) {
        ASSERT_EQ(view->storylineViews().size(), 1u);
        EXPECT_TRUE(storylineView->isHidden());
        EXPECT_EQ(std::count(view->layoutViews().begin(), view->layoutViews().end(), storylineView), 0);
    }
}

TEST_F(CompositionViewTest, KeepsOnePairOfObservationsPerTrackView)
{
    Scene scene;
    // Three changes in a row: each registers the views again.
    for (double seconds : {2.0, 3.0, 1.0})
        scene.composition->add(quietTrack(seconds));
    SelectionLog log(*scene.view);
    const auto freeView = scene.viewOf(scene.freeTrack);
    freeView->setSelected(true);
    EXPECT_EQ(scene.view->selectedTrackViews(), Views {freeView});
    EXPECT_EQ(log.sent.size(), 1u);
    freeView->setSelected(false);
    EXPECT_TRUE(scene.view->selectedTrackViews().empty());
    EXPECT_EQ(log.sent.size(), 2u);
}

TEST_F(CompositionViewTest, BringsADraggedTrackInFrontAtOnce)
{
    Scene scene;
    scene.composition->add(quietTrack(2));
    const auto freeView = scene.viewOf(scene.freeTrack);
    scene.view->layoutSubtreeIfNeeded();
    ASSERT_NE(scene.view->subviews().back(), freeView);
    freeView->setDragging(true);
    EXPECT_EQ(scene.view->subviews().back(), freeView);
    EXPECT_TRUE(scene.view->needsLayout());
    // A dragged track keeps the frame its drag gives it.
    freeView->setFrame(Rect::make(3, 4, 25, 60));
    scene.view->setNeedsComputeLayout(true);
    scene.view->layoutSubtreeIfNeeded();
    EXPECT_EQ(freeView->frame(), Rect::make(3, 4, 25, 60));
    freeView->setDragging(false);
    scene.view->layoutSubtreeIfNeeded();
    EXPECT_NE(freeView->frame(), Rect::make(3, 4, 25, 60));
}

// A widget hosting a node tree that counts what the tree asks of it.
class CountingHost : public QWidget, public platform::ui::ViewNodeHost {
public:
    CountingHost() : ViewNodeHost(this) { }
    void hostInvalidateIntrinsicContentSize() override
    {
        ++invalidations;
        ViewNodeHost::hostInvalidateIntrinsicContentSize();
    }
    void hostSetNeedsLayout() override
    {
        ++layouts;
        ViewNodeHost::hostSetNeedsLayout();
    }
    int invalidations = 0;
    int layouts = 0;
};

TEST_F(CompositionViewTest, OutlinesWhereADraggedFreeTrackWouldLand)
{
    Scene scene;
    const auto freeView = scene.viewOf(scene.freeTrack);
    scene.view->layoutSubtreeIfNeeded();
    const auto landing = freeView->frame();
    ASSERT_EQ(landing, Rect::make(25, 0, 25, 60));
    freeView->setDragging(true);
    // Moved far to the right, the track draws itself there and the outline stays behind.
    freeView->setFrame(Rect::make(150, 0, 25, 60));
    const auto image = studioTest::render(*scene.view, 200, 145);
    EXPECT_EQ(freeView->frame(), Rect::make(150, 0, 25, 60));
    const QColor background(30, 30, 30);
    const QColor border = TrackView::Color::dropPositionBorder();
    const auto& fill = TrackView::Color::dropPositionBackground();
    const double alpha = fill.alphaF();
    const QColor tinted(int(std::lround(fill.red() * alpha + background.red() * (1 - alpha))),
        int(std::lround(fill.green() * alpha + background.green() * (1 - alpha))), int(std::lround(fill.blue() * alpha + background.blue() * (1 - alpha))));
    struct Probe {
        double x, y;
        QColor color;
    };
    for (const auto& probe : {Probe {25.5, 30.5, border}, Probe {49.5, 30.5, border}, Probe {37.5, 0.5, border}, Probe {37.5, 59.5, border},
             Probe {37.5, 30.5, tinted}, Probe {30.5, 10.5, tinted}, Probe {24.5, 30.5, background}, Probe {50.5, 30.5, background},
             Probe {37.5, 61.5, background}})
        EXPECT_TRUE(near(at(image, probe.x, probe.y), probe.color, 2))
            << probe.x << ", " << probe.y << ": " << at(image, probe.x, probe.y).name().toStdString() << " instead of " << probe.color.name().toStdString();
    support::writeScreenshot(image, "CompositionView drop outline of a dragged free track");

    // Dropped, the track takes its place again.
    freeView->setDragging(false);
    studioTest::render(*scene.view, 200, 145);
    EXPECT_EQ(freeView->frame(), landing);
}

// The view declares that it draws only inside its bounds, so the walk draws it without a
// clip: the band of a main storyline at its edge and a drop outline past it are cut by the
// view itself. The view is framed smaller than its content, inside a larger parent.
TEST_F(CompositionViewTest, DrawsNothingOfItsOwnOutsideItsBounds)
{
    struct Case {
        const char* name;
        Rect frame;
        bool dragging;
        // In the image; outside the frame, where no subview lies.
        QRect outside;
    };
    const Case cases[] = {
        // The band runs from 65 to 145 in the view: past a bottom at 100.
        {"band past the bottom", Rect::make(20, 20, 200, 100), false, QRect(130, 120, 90, 45)},
        // The free track's place is 25 to 50 across: past a right edge at 40.
        {"drop outline past the right", Rect::make(20, 20, 40, 145), true, QRect(60, 20, 30, 60)},
    };
    const QColor background(30, 30, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        ASSERT_TRUE(scene.view->drawsWithinBounds());
        auto parent = ViewNode::make();
        parent->addSubview(scene.view);
        scene.view->setFrame(c.frame);
        const auto freeView = scene.viewOf(scene.freeTrack);
        if (c.dragging) {
            scene.view->layoutSubtreeIfNeeded();
            freeView->setDragging(true);
            freeView->setFrame(Rect::make(150, 0, 25, 60));
        }
        const auto image = studioTest::render(*parent, 240, 185);
        ASSERT_EQ(scene.view->frame(), c.frame);
        // Drawn at all: inside the bounds the band or the outline shows.
        const QPointF inside = c.dragging ? QPointF(20 + 25.5, 20 + 30.5) : QPointF(20 + 150.5, 20 + 90.5);
        EXPECT_FALSE(near(at(image, inside.x(), inside.y()), background, 1));
        for (int y = c.outside.top(); y <= c.outside.bottom(); ++y)
            for (int x = c.outside.left(); x <= c.outside.right(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), background) << x << ", " << y;
    }
}

TEST_F(CompositionViewTest, HandsTheZoomToEveryChildAndTellsTheHost)
{
    Scene scene;
    CountingHost host;
    host.rootNode()->addSubview(scene.view);
    host.invalidations = 0;
    host.layouts = 0;
    scene.view->setSecondLength(50);
    for (const auto& trackView : scene.view->trackViews())
        EXPECT_EQ(trackView->secondLength(), 50);
    for (const auto& storylineView : scene.view->storylineViews())
        EXPECT_EQ(storylineView->secondLength(), 50);
    EXPECT_GT(host.invalidations, 0);
    EXPECT_GT(host.layouts, 0);
    EXPECT_EQ(scene.view->intrinsicContentSize(), petrin::Size(200, 145));
}

// Records the thread of every rebuild of its children.
class RecordingCompositionView : public CompositionView {
public:
    void updateSubviews() override
    {
        threads.push_back(std::this_thread::get_id());
        CompositionView::updateSubviews();
    }
    std::vector<std::thread::id> threads;
};

TEST_F(CompositionViewTest, FollowsAnEditFromAnotherThreadOnTheMainThread)
{
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {quietTrack(1)});
    auto view = ViewNode::make<RecordingCompositionView>();
    view->setComposition(composition);
    auto track = quietTrack(1);
    std::thread worker([&] { composition->add(track); });
    worker.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view->trackViews().size() < 2 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(view->trackViews().size(), 2u);
    EXPECT_EQ(view->trackViews()[1]->track(), track);
    ASSERT_GE(view->threads.size(), 2u);
    for (const auto& thread : view->threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// ---- Selection

// Three free tracks side by side.
struct Free {
    Free()
    {
        composition = Composition::make(std::nullopt, std::nullopt, tracks);
        view->setComposition(composition);
        a = view->trackViews().at(0);
        b = view->trackViews().at(1);
        c = view->trackViews().at(2);
    }
    Composition::Tracks tracks {quietTrack(1), quietTrack(1), quietTrack(1)};
    std::shared_ptr<Composition> composition;
    std::shared_ptr<CompositionView> view = ViewNode::make<CompositionView>();
    std::shared_ptr<TrackView> a, b, c;
};

TEST_F(CompositionViewTest, KeepsTheSelectionToItsOwnViewsOnceEach)
{
    Free free;
    SelectionLog log(*free.view);
    free.view->setSelectedTrackViews({free.a, free.a, free.b});
    EXPECT_EQ(free.view->selectedTrackViews(), (Views {free.a, free.b}));
    EXPECT_TRUE(free.a->isSelected());
    EXPECT_TRUE(free.b->isSelected());
    EXPECT_FALSE(free.c->isSelected());
    EXPECT_EQ(log.sent, (std::vector<Views> {{free.a, free.b}}));

    free.view->setSelectedTrackViews({free.a, free.b});
    EXPECT_EQ(log.sent.size(), 1u);

    auto stranger = ViewNode::make<TrackView>();
    std::string error;
    error = support::capturedStandardError([&] { free.view->setSelectedTrackViews({free.a, stranger}); });
    EXPECT_EQ(free.view->selectedTrackViews(), Views {free.a});
    EXPECT_FALSE(free.b->isSelected());
    EXPECT_FALSE(stranger->isSelected());
    EXPECT_NE(error.find("Following track views don't belong to the composition view and cannot be selected: ["), std::string::npos) << error;
    EXPECT_EQ(log.sent.size(), 2u);

    free.view->setSelectedTrackViews({});
    EXPECT_FALSE(free.a->isSelected());
    EXPECT_EQ(log.sent.size(), 3u);
    EXPECT_TRUE(log.sent.back().empty());
}

TEST_F(CompositionViewTest, SelectsByTrackInTheGivenOrder)
{
    Free free;
    auto tracks = free.view->reactive().selectedTracks;
    free.view->setSelectedTracks({free.tracks[1], free.tracks[0], free.tracks[1]});
    EXPECT_EQ(free.view->selectedTrackViews(), (Views {free.b, free.a}));
    EXPECT_EQ(tracks->value(), (Composition::Tracks {free.tracks[1], free.tracks[0]}));

    auto unknown = quietTrack(1);
    const auto error = support::capturedStandardError([&] { free.view->setSelectedTracks({unknown, free.tracks[2]}); });
    EXPECT_NE(error.find("Following tracks don't belong to the composition and cannot be selected: ["), std::string::npos) << error;
    EXPECT_EQ(free.view->selectedTrackViews(), Views {free.c});
    EXPECT_EQ(tracks->value(), Composition::Tracks {free.tracks[2]});

    free.view->setSelectedTracks({});
    EXPECT_TRUE(free.view->selectedTrackViews().empty());
}

TEST_F(CompositionViewTest, FollowsTheFlagOfItsTrackViews)
{
    Free free;
    SelectionLog log(*free.view);
    free.b->setSelected(true);
    free.a->setSelected(true);
    EXPECT_EQ(free.view->selectedTrackViews(), (Views {free.b, free.a}));
    EXPECT_EQ(log.sent.size(), 2u);
    free.b->setSelected(false);
    EXPECT_EQ(free.view->selectedTrackViews(), Views {free.a});
    EXPECT_EQ(log.sent.size(), 3u);
    // A removed selected track leaves the selection.
    free.composition->remove(free.tracks[0]);
    EXPECT_TRUE(free.view->selectedTrackViews().empty());
    EXPECT_EQ(log.sent.size(), 4u);
}

// ---- Drop position

// Lays the view out at its intrinsic size.
void layOut(CompositionView& view)
{
    const auto size = view.intrinsicContentSize();
    view.setFrame(Rect::make(0, 0, size.width, size.height));
    view.setNeedsLayout(true);
    view.layoutSubtreeIfNeeded();
}

TEST_F(CompositionViewTest, FindsTheNeighboursOfAFreeTrack)
{
    // t1 at the bottom, t2 over it, the dragged track d on top, all over the same time.
    auto t1 = quietTrack(2);
    auto t2 = quietTrack(2);
    auto d = quietTrack(2);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {t1, t2, d});
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    layOut(*view);
    const auto dragged = view->trackViews().at(2);
    ASSERT_EQ(dragged->frame(), Rect::make(0, 0, 50, 60));
    dragged->setDragging(true);
    // Above t2 and below nothing: right after t2.
    auto position = view->dropPosition(*dragged);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->first, CompositionPosition::after(t2));
    EXPECT_FALSE(position->second);
    // Between t1 (middle 160) and t2 (middle 95): under t2.
    dragged->setFrame(Rect::make(0, 100, 50, 60));
    position = view->dropPosition(*dragged);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->first, CompositionPosition::before(t2));
    // Over a stretch of time where nothing lies, without a main storyline: no place.
    dragged->setFrame(Rect::make(1000, 100, 50, 60));
    EXPECT_FALSE(view->dropPosition(*dragged));
    // Taken out of the tree: no place.
    dragged->removeFromSuperview();
    EXPECT_FALSE(view->dropPosition(*dragged));
}

TEST_F(CompositionViewTest, PlacesAFreeTrackBeforeOrAfterAStorylineNeighbour)
{
    auto d = quietTrack(1);
    auto s1 = quietTrack(1);
    auto s2 = quietTrack(1);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {d, s1, s2});
    composition->storyline({s1, s2});
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    layOut(*view);
    const auto dragged = view->trackViews().at(0);
    ASSERT_EQ(dragged->superview(), view);
    dragged->setDragging(true);
    // The storyline lies above the dragged track.
    auto position = view->dropPosition(*dragged, std::nullopt, false);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->first, CompositionPosition::before(s1));
    EXPECT_FALSE(position->second);
    // Dragged over it, the storyline lies below.
    dragged->setFrame(Rect::make(0, -100, 25, 60));
    position = view->dropPosition(*dragged, std::nullopt, false);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->first, CompositionPosition::after(s2));
    EXPECT_FALSE(position->second);
}

TEST_F(CompositionViewTest, JoinsTheMainStorylineAtItsEnds)
{
    auto m1 = quietTrack(1);
    auto m2 = quietTrack(1);
    auto d = quietTrack(1);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {m1, m2, d});
    auto main = composition->storyline({m1, m2});
    composition->setMainStoryline(main);
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    layOut(*view);
    const auto dragged = view->trackViews().at(2);
    ASSERT_EQ(dragged->superview(), view);
    ASSERT_EQ(view->storylineViews().size(), 1u);
    const auto mainFrame = view->storylineViews()[0]->frame();
    dragged->setDragging(true);
    struct Case {
        const char* name;
        double x;
        std::optional<CompositionPosition> position;
    };
    for (const auto& c : {Case {"left of it", mainFrame.minX() - 100, CompositionPosition::before(m1)},
             Case {"right of it", mainFrame.maxX() + 100, CompositionPosition::after(m2)}}) {
        SCOPED_TRACE(c.name);
        dragged->setFrame(Rect::make(c.x, mainFrame.minY(), 25, 60));
        const auto position = view->dropPosition(*dragged, std::nullopt, false);
        ASSERT_TRUE(position);
        EXPECT_EQ(position->first, *c.position);
        EXPECT_EQ(position->second, main);
    }
}

TEST_F(CompositionViewTest, LeavesItToTheNeighboursBesideAnEmptyMainStoryline)
{
    // t at the bottom, the dragged track d over it, and a main storyline without tracks.
    auto t = quietTrack(2);
    auto d = quietTrack(2);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {t, d});
    auto main = composition->storyline({});
    composition->setMainStoryline(main);
    ASSERT_TRUE(composition->contains(main));
    ASSERT_TRUE(main->isMain());
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    layOut(*view);
    ASSERT_EQ(view->storylineViews().size(), 1u);
    const auto mainView = view->storylineViews()[0];
    EXPECT_TRUE(mainView->isHidden());
    const auto dragged = view->trackViews().at(1);
    ASSERT_EQ(dragged->track(), d);
    dragged->setDragging(true);
    const auto r = dragged->frame();
    struct Case {
        const char* name;
        Rect mainFrame;
    };
    // Whichever end of the storyline's frame the track lies beyond, within its rows,
    // there is no track to go before or after: the track below decides.
    for (const auto& c : {Case {"left of it", Rect::make(r.maxX() + 100, r.minY() - 10, 100, r.size.height + 20)},
             Case {"right of it", Rect::make(r.minX() - 200, r.minY() - 10, 100, r.size.height + 20)}}) {
        SCOPED_TRACE(c.name);
        mainView->setFrame(c.mainFrame);
        const auto position = view->dropPosition(*dragged, std::nullopt, false);
        ASSERT_TRUE(position);
        EXPECT_EQ(position->first, CompositionPosition::after(t));
        EXPECT_FALSE(position->second);
    }
}

TEST_F(CompositionViewTest, KeepsATrackInItsStorylineWhileThePointerStaysInItsRows)
{
    auto t = quietTrack(2);
    auto s1 = quietTrack(1);
    auto s2 = quietTrack(1);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {t, s1, s2});
    auto storyline = composition->storyline({s1, s2});
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    layOut(*view);
    ASSERT_EQ(view->storylineViews().size(), 1u);
    const auto storylineView = view->storylineViews()[0];
    const auto dragged = view->trackViews().at(2);
    ASSERT_EQ(dragged->superview(), storylineView);
    dragged->setDragging(true);
    const auto frame = storylineView->frame();
    // Far past the storyline's right end, within its rows.
    auto point = dragged->convertFrom(petrin::Point {frame.maxX() + 300, frame.midY()}, view.get());
    auto position = view->dropPosition(*dragged, point, true);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->second, storyline);
    // 100 points above its frame the track may leave it.
    point = dragged->convertFrom(petrin::Point {frame.midX(), frame.minY() - 100}, view.get());
    position = view->dropPosition(*dragged, point, true);
    EXPECT_TRUE(!position || position->second != storyline);
}

TEST_F(CompositionViewTest, Screenshot)
{
    auto main1 = quietTrack(2);
    auto main2 = quietTrack(2);
    auto side1 = quietTrack(1);
    auto side2 = quietTrack(1.5);
    auto free1 = quietTrack(2);
    auto free2 = quietTrack(2);
    auto composition = Composition::make(std::nullopt, std::nullopt, Composition::Tracks {main1, main2, side1, side2, free1, free2});
    composition->setMainStoryline(composition->storyline({main1, main2}));
    auto side = composition->storyline({side1, side2});
    composition->setOffset(1, side);
    composition->setOffset(0.5, free1);
    composition->setOffset(1.5, free2);
    auto view = ViewNode::make<CompositionView>();
    view->setComposition(composition);
    view->setSelectedTracks({free2});
    const auto size = view->intrinsicContentSize();
    const auto image = studioTest::render(*view, size.width + 20, size.height);
    support::writeScreenshot(image, "CompositionView storylines, free tracks and a selection");
    EXPECT_TRUE(view->selectedTrackViews().at(0)->isSelected());
}

}}
}
