#include "TimelineViewFixture.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/StorylineView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"

#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Rect;
using platform::ui::ViewNode;
using studioTest::at;
using studioTest::near;
using studioTest::over;
using studioTest::quietTrack;

// A composition whose storyline holds tracks of the given lengths, end to end, with a
// storyline view over it inside a plain parent view.
struct Timeline {
    explicit Timeline(const std::vector<double>& seconds, bool main = false)
    {
        Composition::Tracks tracks;
        for (double length : seconds)
            tracks.push_back(quietTrack(length));
        composition = Composition::make(std::nullopt, std::nullopt, tracks);
        storyline = composition->storyline(tracks);
        if (main)
            composition->setMainStoryline(storyline);
        view = ViewNode::make<StorylineView>();
        view->setStoryline(storyline);
        std::vector<std::shared_ptr<TrackView>> trackViews;
        for (const auto& track : tracks) {
            auto trackView = ViewNode::make<TrackView>();
            trackView->setTrack(track);
            view->addSubview(trackView);
            trackViews.push_back(trackView);
        }
        view->setTrackViews(trackViews);
        view->setSecondLength(100);
        view->invalidateIntrinsicContentSize();
        parent->addSubview(view);
    }

    // Places the view by its intrinsic size and alignment insets, as the composition view does.
    void place(petrin::Point origin)
    {
        const auto size = view->intrinsicContentSize();
        const auto insets = view->alignmentRectInsets();
        view->setFrame(Rect::make(origin.x, origin.y, size.width + insets.left + insets.right, size.height + insets.top + insets.bottom));
        parent->setFrame(Rect::make(0, 0, 800, 300));
        view->setNeedsLayout(true);
        parent->layoutSubtreeIfNeeded();
    }

    QImage draw(double width, double height, QColor background, double scale = 1)
    {
        QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(background);
        QPainter painter(&image);
        parent->layoutSubtreeIfNeeded();
        parent->render(painter, Rect::make(0, 0, width, height));
        return image;
    }

    std::shared_ptr<Composition> composition;
    std::shared_ptr<Storyline> storyline;
    std::shared_ptr<View> parent = ViewNode::make<View>();
    std::shared_ptr<StorylineView> view;
};

class StorylineViewTest : public support::WidgetTest { };

TEST_F(StorylineViewTest, MeasuresAndPlacesItsTracksEndToEnd)
{
    Timeline secondary({2, 3});
    EXPECT_FALSE(secondary.view->isMain());
    EXPECT_EQ(secondary.view->intrinsicContentSize(), petrin::Size(500, 68));
    EXPECT_EQ(secondary.view->alignmentRectInsets(), (petrin::EdgeInsets {0, 2, 2, 2}));
    secondary.place({0, 0});
    EXPECT_EQ(secondary.view->frame(), Rect::make(0, 0, 504, 70));
    EXPECT_EQ(secondary.view->trackViews()[0]->frame(), Rect::make(2, 8, 200, 60));
    EXPECT_EQ(secondary.view->trackViews()[1]->frame(), Rect::make(202, 8, 300, 60));
    // The measurement's frames sit in a flat array whose storage is kept.
    const auto* storage = secondary.view->measurement().frames.data();
    secondary.view->computeLayout();
    EXPECT_EQ(secondary.view->measurement().frames.data(), storage);

    Timeline main({2, 3}, true);
    EXPECT_TRUE(main.view->isMain());
    EXPECT_EQ(main.view->intrinsicContentSize(), petrin::Size(500, 60));
    EXPECT_EQ(main.view->alignmentRectInsets(), petrin::EdgeInsets {});
    main.place({0, 0});
    EXPECT_EQ(main.view->trackViews()[1]->frame(), Rect::make(200, 0, 300, 60));

    // A storyline starting at 3 s still puts its first track at the left.
    Timeline later({2, 3});
    later.composition->setOffset(3, later.storyline);
    later.view->invalidateIntrinsicContentSize();
    later.place({0, 0});
    EXPECT_EQ(later.view->trackViews()[0]->frame(), Rect::make(2, 8, 200, 60));
    EXPECT_EQ(later.view->intrinsicContentSize(), petrin::Size(500, 68));
}

TEST_F(StorylineViewTest, WithoutMeasuredTracksIsEmpty)
{
    auto view = ViewNode::make<StorylineView>();
    view->invalidateIntrinsicContentSize();
    EXPECT_EQ(view->intrinsicContentSize(), petrin::Size(0, 8));
    EXPECT_EQ(view->measurement().size, petrin::Size(0, 0));
    EXPECT_EQ(view->alignmentRectInsets(), petrin::EdgeInsets {});
    // Track views without a track are not measured.
    auto trackView = ViewNode::make<TrackView>();
    view->addSubview(trackView);
    view->setTrackViews({trackView});
    view->invalidateIntrinsicContentSize();
    EXPECT_EQ(view->intrinsicContentSize(), petrin::Size(0, 8));
    EXPECT_TRUE(view->measurement().frames.empty());
    // Without a storyline the tracks are offset by the bar only.
    trackView->setTrack(quietTrack(1));
    view->invalidateIntrinsicContentSize();
    view->setFrame(Rect::make(0, 0, 100, 68));
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(trackView->frame(), Rect::make(0, 8, 100, 60));
}

TEST_F(StorylineViewTest, TellsItsCompositionViewToMeasureAgain)
{
    auto composition = ViewNode::make<CompositionView>();
    auto view = ViewNode::make<StorylineView>();
    composition->addSubview(view);
    composition->computeLayoutIfNeeded();
    composition->layoutSubtreeIfNeeded();
    ASSERT_FALSE(composition->needsComputeLayout());
    view->invalidateIntrinsicContentSize();
    EXPECT_TRUE(view->needsComputeLayout());
    EXPECT_TRUE(composition->needsComputeLayout());
    EXPECT_TRUE(composition->needsLayout());
}

TEST_F(StorylineViewTest, AnswersWhereADraggedTrackWouldGo)
{
    Timeline timeline({1, 1, 1});
    timeline.place({10, 10});
    const auto& views = timeline.view->trackViews();
    const auto& a = views[0]->track();
    const auto& b = views[1]->track();
    const auto& c = views[2]->track();
    auto dragged = views[1];
    dragged->setDragging(true);
    ASSERT_EQ(dragged->frame(), Rect::make(102, 8, 100, 60));

    struct Case {
        double x;
        double y;
        std::optional<petrin::Point> point;
        std::optional<bool> ignoreBounds;
        std::optional<CompositionPosition> expected;
    };
    using P = CompositionPosition;
    for (const Case& c2 : {
             Case {112, 8, std::nullopt, std::nullopt, P::before(b)}, // a little right: its own place
             Case {92, 8, std::nullopt, std::nullopt, P::before(b)}, // a little left
             Case {210, 8, std::nullopt, std::nullopt, P::after(c)}, // past the third's middle
             Case {-10, 8, std::nullopt, std::nullopt, P::before(a)}, // past the first's middle
             Case {102, 500, std::nullopt, std::nullopt, std::nullopt}, // below the storyline
             Case {102, 500, std::nullopt, true, P::before(b)},
             Case {210, 8, petrin::Point {10, -300}, std::nullopt, std::nullopt}, // pointer outside
             Case {210, 8, petrin::Point {10, -300}, true, P::after(c)},
             Case {210, 8, petrin::Point {10, 10}, std::nullopt, P::after(c)},
         }) {
        dragged->setFrame(Rect::make(c2.x, c2.y, 100, 60));
        const auto position = timeline.view->dropPosition(*dragged, c2.point, c2.ignoreBounds);
        ASSERT_EQ(position.has_value(), c2.expected.has_value()) << c2.x << ", " << c2.y;
        if (position) {
            EXPECT_EQ(position->kind, c2.expected->kind) << c2.x;
            EXPECT_EQ(position->track, c2.expected->track) << c2.x;
        }
    }
    // A dragged view from elsewhere (no index of its own) goes between the others.
    auto stranger = ViewNode::make<TrackView>();
    stranger->setTrack(quietTrack(1));
    timeline.view->addSubview(stranger);
    stranger->setFrame(Rect::make(60, 8, 100, 60));
    auto position = timeline.view->dropPosition(*stranger);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->kind, CompositionPosition::Kind::before);
    EXPECT_EQ(position->track, b);
    // Not in a tree: nothing.
    auto loose = ViewNode::make<TrackView>();
    EXPECT_FALSE(timeline.view->dropPosition(*loose, std::nullopt, true));
}

TEST_F(StorylineViewTest, KeepsADraggedTrackOnTopWhereItIsAndShowsItsSlot)
{
    const QColor background(30, 30, 30);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Timeline timeline({1, 1, 1});
        timeline.place({10, 10});
        const auto& views = timeline.view->trackViews();
        auto other = ViewNode::make<View>();
        timeline.view->addSubview(other);
        auto dragged = views[0];
        dragged->setDragging(true);
        dragged->setFrame(Rect::make(150, 90, 100, 60));
        timeline.view->orderSubviews();
        const auto& order = timeline.view->subviews();
        ASSERT_EQ(order.size(), 4u);
        EXPECT_EQ(order[0], other);
        EXPECT_EQ(order[1], views[1]);
        EXPECT_EQ(order[2], views[2]);
        EXPECT_EQ(order[3], dragged);
        timeline.view->setNeedsLayout(true);
        timeline.parent->layoutSubtreeIfNeeded();
        EXPECT_EQ(dragged->frame(), Rect::make(150, 90, 100, 60));
        EXPECT_EQ(views[1]->frame(), Rect::make(102, 8, 100, 60));

        const QImage image = timeline.draw(340, 180, background, scale);
        if (scale == 1)
            support::writeScreenshot(image.scaled(1020, 540), QStringLiteral("dragging"));
        // The slot the dragged track left (12, 18, 100, 60 in the parent) is a drop position.
        EXPECT_TRUE(near(at(image, 60, 48), over(TrackView::Color::dropPositionBackground(), background), 2));
        EXPECT_TRUE(near(at(image, 12, 48), Color::blue(), 2));
        EXPECT_TRUE(near(at(image, 13, 48), Color::blue(), 2));
        // The dragged track lies over the storyline's frame and its neighbours, outside its bounds.
        EXPECT_EQ(at(image, 10 + 150 + 1, 10 + 90 + 30), Color::lightGrey());
        dragged->setDragging(false);
    }
}

TEST_F(StorylineViewTest, DrawsAFrameWithABarOnlyWhenNotMain)
{
    const QColor background(30, 30, 30);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Timeline secondary({2, 3});
        secondary.place({10, 10});
        const QImage framed = secondary.draw(530, 90, background, scale);
        // The bar (rows 10 to 16), the sides (x 10 and 513) and the bottom (row 79).
        for (auto [x, y] : {std::pair {200.0, 10.0}, {200.0, 16.0}, {10.0, 50.0}, {513.0, 50.0}, {200.0, 79.0}})
            EXPECT_EQ(at(framed, x, y), Color::grey()) << x << ", " << y;
        // The spacing between the frame and the tracks.
        EXPECT_EQ(at(framed, 200, 17), background);
        EXPECT_EQ(at(framed, 11, 50), background);
        EXPECT_EQ(at(framed, 10, 10), background); // rounded
        EXPECT_EQ(at(framed, 12, 50), Color::lightGrey()); // the first track's border
        EXPECT_EQ(at(framed, 100, 50), QColor(0, 0, 0)); // its thumbnail strip, laid out with it
        if (scale == 1)
            support::writeScreenshot(framed.scaled(1590, 270), QStringLiteral("secondary"));

        Timeline main({2, 3}, true);
        main.place({10, 10});
        const QImage plain = main.draw(530, 90, background, scale);
        EXPECT_EQ(at(plain, 200, 80), background);
        EXPECT_EQ(at(plain, 10, 40), Color::lightGrey());
        if (scale == 1)
            support::writeScreenshot(plain.scaled(1590, 270), QStringLiteral("main"));
    }
}

}}
}
