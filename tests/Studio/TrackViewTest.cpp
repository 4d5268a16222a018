#include "TimelineViewFixture.hpp"

#include "Studio/Preview/TrackPreviewGenerator.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/FrameDrawing.hpp"
#include "Studio/UI/View/Studio/StorylineView.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"

#include "Platform/UI/KeptImage.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QPainterPath>

#include <functional>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Rect;
using platform::ui::ViewNode;
using studioTest::at;
using studioTest::near;
using studioTest::over;
using studioTest::quietTrack;
using studioTest::render;

std::shared_ptr<TrackView> trackView(std::shared_ptr<Track> track = nullptr)
{
    auto view = ViewNode::make<TrackView>();
    if (track)
        view->setTrack(std::move(track));
    return view;
}

class TrackViewTest : public support::WidgetTest { };

TEST_F(TrackViewTest, IsAsWideAsItsRoundedDurationAtTheZoom)
{
    struct Case {
        double seconds;
        double secondLength;
        double width;
    };
    for (const Case& c : {Case {2.0049, 100, 201}, {2.0004, 100, 200}, {2, 25, 50}, {3, 1.25, 4}}) {
        auto view = trackView(quietTrack(c.seconds));
        view->setSecondLength(c.secondLength);
        EXPECT_EQ(view->intrinsicContentSize(), petrin::Size(c.width, 60)) << c.seconds << " s at " << c.secondLength;
    }
    auto empty = trackView();
    EXPECT_EQ(empty->intrinsicContentSize(), petrin::Size(-1, 60));
    EXPECT_EQ(empty->secondLength(), 100);
    EXPECT_EQ(empty->leftTrimHandleView()->trim(), 0);
    EXPECT_EQ(empty->rightTrimHandleView()->trim(), 0);
    EXPECT_FALSE(empty->previewView()->generator());
}

TEST_F(TrackViewTest, KeepsThePreviewBelowTheHandlesAndTheHandlesAtItsEnds)
{
    auto view = trackView();
    ASSERT_EQ(view->subviews().size(), 3u);
    EXPECT_EQ(view->subviews()[0], view->previewView());
    EXPECT_EQ(view->subviews()[1], view->leftTrimHandleView());
    EXPECT_EQ(view->subviews()[2], view->rightTrimHandleView());
    EXPECT_EQ(view->leftTrimHandleView()->edge(), TrimTimelineAction::Edge::left);
    EXPECT_EQ(view->rightTrimHandleView()->edge(), TrimTimelineAction::Edge::right);

    struct Case {
        double width;
        double height;
        bool previewHidden;
        double handleWidth;
    };
    for (const Case& c : {Case {3, 60, true, 2}, {4, 60, true, 2}, {5, 60, false, 3}, {12, 60, false, 6}, {14, 60, false, 7}, {15, 60, false, 8},
             {300, 60, false, 8}, {300, 4, true, 8}}) {
        view->setFrame(Rect::make(0, 0, c.width, c.height));
        view->setNeedsLayout(true);
        view->layoutSubtreeIfNeeded();
        EXPECT_EQ(view->previewView()->isHidden(), c.previewHidden) << c.width << " × " << c.height;
        if (!c.previewHidden) {
            EXPECT_EQ(view->previewView()->frame(), Rect::make(2, 2, c.width - 4, c.height - 4)) << c.width;
        }
        EXPECT_EQ(view->leftTrimHandleView()->frame(), Rect::make(0, 0, c.handleWidth, c.height)) << c.width;
        EXPECT_EQ(view->rightTrimHandleView()->frame(), Rect::make(c.width - c.handleWidth, 0, c.handleWidth, c.height)) << c.width;
    }
}

TEST_F(TrackViewTest, FlagsRedrawAndSendOnlyOnAChange)
{
    studioTest::ScaledHost host;
    auto view = trackView(quietTrack(2));
    view->setFrame(Rect::make(10, 10, 200, 60));
    host.rootNode()->addSubview(view);
    std::vector<bool> selected, dragging;
    auto reactive = view->reactive();
    auto a = reactive.isSelected->signal().observeValues([&](bool value) { selected.push_back(value); });
    auto b = reactive.isDragging->signal().observeValues([&](bool value) { dragging.push_back(value); });

    host.displays = 0;
    view->setSelected(false);
    view->setDragging(false);
    EXPECT_EQ(host.displays, 0);
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(dragging.empty());

    view->setSelected(true);
    EXPECT_GE(host.displays, 3); // the track and both handles
    EXPECT_EQ(selected, std::vector<bool> {true});
    EXPECT_TRUE(reactive.isSelected->value());
    host.displays = 0;
    view->setSelected(true);
    EXPECT_EQ(host.displays, 0);
    EXPECT_EQ(selected, std::vector<bool> {true});

    EXPECT_FALSE(view->shadow());
    view->setDragging(true);
    ASSERT_TRUE(view->shadow());
    EXPECT_EQ(*view->shadow(), (platform::ui::Shadow {QColor(0, 0, 0), 12.5, {0, 7.5}}));
    EXPECT_EQ(dragging, std::vector<bool> {true});
    host.displays = 0;
    view->setDragging(true);
    EXPECT_EQ(host.displays, 0);
    view->setDragging(false);
    EXPECT_FALSE(view->shadow());
    EXPECT_EQ(dragging, (std::vector<bool> {true, false}));
    EXPECT_FALSE(reactive.isDragging->value());

    // A handle redraws only when its trim or selection changes.
    auto handle = view->leftTrimHandleView();
    host.displays = 0;
    handle->setTrim(0);
    handle->setSelected(false);
    EXPECT_EQ(host.displays, 0);
    handle->setTrim(0.5);
    EXPECT_EQ(host.displays, 1);
    handle->setSelected(true);
    EXPECT_EQ(host.displays, 2);
    handle->setSelected(true);
    handle->setTrim(0.5);
    EXPECT_EQ(host.displays, 2);
}

TEST_F(TrackViewTest, FollowsTheTrimOfItsContainerWithoutANewTrack)
{
    auto track = quietTrack(4);
    auto storyline = ViewNode::make<StorylineView>();
    auto view = trackView(track);
    storyline->addSubview(view);
    storyline->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->intrinsicContentSize().width, 400);
    EXPECT_FALSE(storyline->needsComputeLayout());

    track->container()->setTrim({0.5, 1});
    EXPECT_TRUE(support::pumpUntil([&] { return view->leftTrimHandleView()->trim() == 0.5; }, std::chrono::seconds(60)));
    EXPECT_EQ(view->rightTrimHandleView()->trim(), 1);
    EXPECT_EQ(view->intrinsicContentSize().width, 250);
    // The enclosing container measures again.
    EXPECT_TRUE(storyline->needsComputeLayout());
    EXPECT_TRUE(storyline->needsLayout());

    track->transform().setTime({2});
    EXPECT_TRUE(support::pumpUntil([&] { return view->intrinsicContentSize().width == 500; }, std::chrono::seconds(60)));

    // A new track ends the old one's subscription.
    view->setTrack(quietTrack(1));
    EXPECT_EQ(view->leftTrimHandleView()->trim(), 0);
    track->container()->setTrim({1, 1});
    support::EventLoop::processPending();
    EXPECT_EQ(view->leftTrimHandleView()->trim(), 0);
    EXPECT_EQ(view->intrinsicContentSize().width, 100);
}

TEST_F(TrackViewTest, IsFoundInItsCompositionViewDirectlyOrThroughItsStoryline)
{
    auto composition = ViewNode::make<CompositionView>();
    auto storyline = ViewNode::make<StorylineView>();
    auto direct = trackView();
    auto nested = trackView();
    composition->addSubview(direct);
    composition->addSubview(storyline);
    storyline->addSubview(nested);
    EXPECT_EQ(direct->compositionView(), composition);
    EXPECT_EQ(nested->compositionView(), composition);
    EXPECT_FALSE(trackView()->compositionView());
    auto loose = ViewNode::make<StorylineView>();
    auto inLoose = trackView();
    loose->addSubview(inLoose);
    EXPECT_FALSE(inLoose->compositionView());
}

TEST_F(TrackViewTest, GripMarksFollowTheHeight)
{
    struct Case {
        double height;
        int marks;
    };
    const QColor background(0, 0, 0);
    for (const Case& c : {Case {60, 10}, {61, 11}, {13, 9}}) {
        for (auto edge : {TrimTimelineAction::Edge::left, TrimTimelineAction::Edge::right}) {
            auto handle = ViewNode::make<TrackTrimHandleView>(edge);
            const QImage image = render(*handle, 8, c.height, 1, background);
            const bool left = edge == TrimTimelineAction::Edge::left;
            for (int x = 0; x < 8; ++x) {
                int rows = 0;
                for (int y = 0; y < image.height(); ++y)
                    rows += image.pixelColor(x, y) != background;
                const bool mark = left ? (x == 3 || x == 5) : (x == 8 - 4 || x == 8 - 6);
                EXPECT_EQ(rows, mark ? c.marks : 0) << "height " << c.height << ", x " << x << (left ? " left" : " right");
            }
        }
    }
}

TEST_F(TrackViewTest, DrawsItsFrameHandlesAndRingInDevicePixels)
{
    const QColor background(30, 30, 30);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto track = quietTrack(2);
        auto view = trackView(track);
        const QImage plain = render(*view, 200, 60, scale, background);
        EXPECT_EQ(at(plain, 1, 30), Color::lightGrey());
        EXPECT_EQ(at(plain, 100, 1), Color::lightGrey());
        EXPECT_EQ(at(plain, 198, 30), Color::lightGrey());
        // The rounded corner leaves the background showing.
        EXPECT_EQ(at(plain, 0, 0), background);
        // Unselected grips: the border colour at half alpha over the thumbnails' black.
        const QColor halfGrey = over(Color::withAlpha(Color::lightGrey(), 0.5), QColor(0, 0, 0));
        for (double x : {3.0, 5.0, 200 - 4.0, 200 - 6.0})
            EXPECT_TRUE(near(at(plain, x, 30), halfGrey, 2)) << x << ": " << at(plain, x, 30).name().toStdString();
        EXPECT_EQ(at(plain, 4, 30), QColor(0, 0, 0));
        if (scale == 1)
            support::writeScreenshot(plain.scaled(800, 240), QStringLiteral("unselected"));

        view->setSelected(true);
        const QImage selected = render(*view, 200, 60, scale, background);
        EXPECT_TRUE(near(at(selected, 1, 30), Color::brightYellow(), 2));
        for (double x : {3.0, 5.0, 200 - 4.0, 200 - 6.0})
            EXPECT_TRUE(near(at(selected, x, 30), Color::brightYellow(), 2)) << x;
        if (scale == 1)
            support::writeScreenshot(selected.scaled(800, 240), QStringLiteral("selected"));

        // A selected left handle: red while no media is trimmed away at its end.
        view->setSelected(false);
        view->leftTrimHandleView()->setSelected(true);
        const QImage end = render(*view, 200, 60, scale, background);
        for (auto [x, y] : {std::pair {0.0, 30.0}, {1.0, 30.0}, {4.0, 0.0}, {4.0, 1.0}, {3.0, 30.0}, {5.0, 30.0}})
            EXPECT_TRUE(near(at(end, x, y), Color::brightRed(), 2)) << x << ", " << y << ": " << at(end, x, y).name().toStdString();
        // The ring shows only inside the handle: its far side lies outside.
        EXPECT_FALSE(near(at(end, 6, 30), Color::brightRed(), 40));
        EXPECT_FALSE(near(at(end, 4, 30), Color::brightRed(), 40));
        EXPECT_FALSE(near(at(end, 12, 1), Color::brightRed(), 40));
        if (scale == 1)
            support::writeScreenshot(end.scaled(800, 240), QStringLiteral("left-handle-at-the-start"));

        track->container()->setTrim({0.5, 0});
        ASSERT_TRUE(support::pumpUntil([&] { return view->leftTrimHandleView()->trim() == 0.5; }, std::chrono::seconds(60)));
        const QImage mid = render(*view, 150, 60, scale, background);
        EXPECT_TRUE(near(at(mid, 1, 30), Color::brightYellow(), 2));
        EXPECT_TRUE(near(at(mid, 4, 0), Color::brightYellow(), 2));
        if (scale == 1)
            support::writeScreenshot(mid.scaled(600, 240), QStringLiteral("left-handle-trimmed"));

        view->leftTrimHandleView()->setSelected(false);
        view->rightTrimHandleView()->setSelected(true);
        const QImage right = render(*view, 150, 60, scale, background);
        EXPECT_TRUE(near(at(right, 149, 30), Color::brightRed(), 2));
        EXPECT_TRUE(near(at(right, 150 - 4, 30), Color::brightRed(), 2));
        EXPECT_TRUE(near(at(right, 146, 59), Color::brightRed(), 2));
        if (scale == 1)
            support::writeScreenshot(right.scaled(600, 240), QStringLiteral("right-handle-at-the-end"));
    }
}

TEST_F(TrackViewTest, ADraggedTrackCastsItsShadow)
{
    auto parent = ViewNode::make<View>();
    auto view = trackView(quietTrack(2));
    view->setFrame(Rect::make(20, 10, 200, 60));
    parent->addSubview(view);
    view->setDragging(true);
    const QColor background(90, 90, 90);
    parent->setFrame(Rect::make(0, 0, 240, 110));
    parent->layoutSubtreeIfNeeded();
    QImage image(240, 110, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    {
        QPainter painter(&image);
        parent->render(painter, Rect::make(0, 0, 240, 110));
    }
    support::writeScreenshot(image.scaled(720, 330), QStringLiteral("dragging"));
    // Below the track the shadow darkens the background; far away it does not.
    EXPECT_LT(image.pixelColor(120, 74).red(), background.red() - 10);
    EXPECT_EQ(image.pixelColor(120, 108), background);
    view->setDragging(false);
    image.fill(background);
    {
        QPainter painter(&image);
        parent->render(painter, Rect::make(0, 0, 240, 110));
    }
    EXPECT_EQ(image.pixelColor(120, 74), background);
}

TEST_F(TrackViewTest, DrawsADropPositionAsATranslucentBlueSlotWithARing)
{
    const QColor background(30, 30, 30);
    for (double scale : {1.0, 2.0}) {
        QImage image(int(120 * scale), int(80 * scale), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(background);
        {
            QPainter painter(&image);
            TrackView::drawDropPosition(painter, Rect::make(10, 10, 100, 60));
        }
        EXPECT_TRUE(near(at(image, 60, 40), over(TrackView::Color::dropPositionBackground(), background), 2)) << scale;
        for (auto [x, y] : {std::pair {10.0, 40.0}, {11.0, 40.0}, {60.0, 10.0}, {60.0, 69.0}, {109.0, 40.0}})
            EXPECT_TRUE(near(at(image, x, y), Color::blue(), 2)) << scale << ": " << x << ", " << y;
        EXPECT_EQ(at(image, 9, 40), background);
        // The corners are rounded.
        EXPECT_FALSE(near(at(image, 10, 10), Color::blue(), 2)) << scale;
    }
}

// A track view that counts its own draws, to tell a copied picture from a drawing.
class CountingTrackView : public TrackView {
public:
    int draws = 0;
    void draw(QPainter& painter, const Rect& dirtyRect) override
    {
        ++draws;
        TrackView::draw(painter, dirtyRect);
    }
};

// Gives the cells of the view's strip whose index is a multiple of `every` a flat
// picture of a colour of their own.
void showThumbnails(TrackView& view, std::size_t every)
{
    const auto preview = view.previewView();
    const auto& generator = preview->generator();
    ASSERT_TRUE(generator && generator->maximumSize());
    const auto size = *generator->maximumSize();
    TrackPreviewGenerator::Previews previews;
    const auto& times = preview->previewTimes();
    for (std::size_t k = 0; k < times.size(); k += every)
        previews.emplace(times[k], studioTest::flatPicture(QColor(int(40 + 23 * k) % 256, 180 - int(11 * k) % 180, 90), size.width, size.height));
    generator->setPreviews(previews);
}

// A 4-second track at 50 points per second, 200 × 60 at (10, 10) in a 260 × 90 parent,
// every other thumbnail shown.
std::pair<std::shared_ptr<View>, std::shared_ptr<CountingTrackView>> keptScene()
{
    auto parent = ViewNode::make<View>();
    parent->setFrame(Rect::make(0, 0, 260, 90));
    auto view = ViewNode::make<CountingTrackView>();
    // The zoom first: a zoom after the track would ask for the strip's cells only once it rests.
    view->setSecondLength(50);
    view->setTrack(quietTrack(4));
    view->setFrame(Rect::make(10, 10, 200, 60));
    parent->addSubview(view);
    parent->layoutSubtreeIfNeeded();
    showThumbnails(*view, 2);
    return {parent, view};
}

// The parent drawn over a plain background, exposed from its left side to `exposedWidth`.
QImage renderScene(ViewNode& parent, double scale, bool antialiased, double exposedWidth = 260)
{
    parent.layoutSubtreeIfNeeded();
    QImage image(int(260 * scale), int(90 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(70, 40, 110));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    parent.render(painter, Rect::make(0, 0, exposedWidth, 90));
    return image;
}

TEST_F(TrackViewTest, AKeptPictureShowsWhatAFreshViewDrawsAfterEveryChange)
{
    struct Case {
        const char* name;
        std::function<void(TrackView&)> change;
        double scale = 1;
        bool antialiased = false;
        // Whether the changed view is copied from a picture again once it holds still.
        bool keptAfter = true;
        double exposedWidth = 260;
    };
    auto waitFor = [](const std::function<bool()>& condition) { ASSERT_TRUE(support::pumpUntil(condition, std::chrono::seconds(60))); };
    const Case cases[] = {
        {"selected", [](TrackView& view) { view.setSelected(true); }},
        {"a handle selected", [](TrackView& view) { view.leftTrimHandleView()->setSelected(true); }, 1, false, false},
        {"the other thumbnails arrived", [](TrackView& view) { showThumbnails(view, 1); }},
        {"trimmed at the start",
            [&](TrackView& view) {
                view.track()->container()->setTrim({0.5, 0});
                waitFor([&] { return view.leftTrimHandleView()->trim() == 0.5; });
            }},
        {"wider", [](TrackView& view) { view.setFrameSize({240, 60}); }},
        {"zoomed",
            [&](TrackView& view) {
                view.setSecondLength(70);
                waitFor([&] { return !view.previewView()->awaitsRequest(); });
                showThumbnails(view, 1);
            }},
        {"moved a whole point", [](TrackView& view) { view.setFrameOrigin({13, 11}); }},
        {"moved half a point", [](TrackView& view) { view.setFrameOrigin({10.5, 10}); }, 1, false, false},
        {"dragged", [](TrackView& view) { view.setDragging(true); }},
        {"another track",
            [](TrackView& view) {
                view.setTrack(quietTrack(6));
                view.superview()->layoutSubtreeIfNeeded();
                showThumbnails(view, 3);
            }},
        {"too narrow for its handles", [](TrackView& view) { view.setFrameSize({16, 60}); }, 1, false, false},
        {"at device scale 2", [](TrackView&) { }, 2},
        {"antialiased", [](TrackView&) { }, 1, true},
        {"selected and kept antialiased, then drawn without",
            [](TrackView& view) {
                view.setSelected(true);
                for (int frame = 0; frame <= platform::ui::KeptImage::stillDrawsBeforeKeeping; ++frame)
                    renderScene(*view.superview(), 1, true);
            }},
        // A picture is made of a view exposed whole only, and copied in part.
        {"exposed in part", [](TrackView&) { }, 1, false, true, 121},
        {"selected, exposed in part", [](TrackView& view) { view.setSelected(true); }, 1, false, false, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [parent, view] = keptScene();
        // Drawn, then kept once it held still, then copied. The first draw gives the strip
        // its corner radius, which is a change.
        for (int frame = 0; frame <= platform::ui::KeptImage::stillDrawsBeforeKeeping; ++frame)
            renderScene(*parent, 1, false);
        const QImage before = renderScene(*parent, 1, false);
        const int draws = view->draws;
        EXPECT_EQ(renderScene(*parent, 1, false), before);
        EXPECT_EQ(view->draws, draws) << "the unchanged view is copied";

        c.change(*view);
        auto [freshParent, fresh] = keptScene();
        c.change(*fresh);
        const QImage expected = renderScene(*freshParent, c.scale, c.antialiased, c.exposedWidth);
        EXPECT_NE(expected, before) << "the change shows";
        for (int frame = 0; frame <= platform::ui::KeptImage::stillDrawsBeforeKeeping; ++frame)
            EXPECT_EQ(renderScene(*parent, c.scale, c.antialiased, c.exposedWidth), expected) << "frame " << frame << " after the change";
        const int drawsBefore = view->draws;
        EXPECT_EQ(renderScene(*parent, c.scale, c.antialiased, c.exposedWidth), expected);
        EXPECT_EQ(view->draws == drawsBefore, c.keptAfter);
    }
}

TEST_F(TrackViewTest, FramesAreNineSlicesThatMatchTheirPathAndBuildNothingPerZoomStep)
{
    const QColor background(30, 30, 30);
    const QColor color(200, 120, 40);
    const FrameShape ring {.outerRadius = 25.0 / 6, .filled = false, .inset = {7, 1, 1, 1}, .innerRadius = 25.0 / 6 - 1 / 1.5};
    const FrameShape filled {.outerRadius = 3.5, .filled = true, .inset = {}, .innerRadius = 0};
    for (double scale : {1.0, 2.0}) {
        for (const FrameShape& shape : {ring, filled}) {
            auto draw = [&](bool sliced) {
                QImage image(int(150 * scale), int(80 * scale), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                image.fill(background);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                const auto rect = Rect::make(5, 5, 137, 70);
                if (sliced)
                    drawFrame(painter, rect, shape, color);
                else
                    painter.fillPath(framePath(rect, shape), color);
                return image;
            };
            const QImage sliced = draw(true);
            const QImage path = draw(false);
            for (int y = 0; y < sliced.height(); ++y)
                for (int x = 0; x < sliced.width(); ++x)
                    ASSERT_TRUE(near(sliced.pixelColor(x, y), path.pixelColor(x, y), 3)) << scale << " at " << x << ", " << y;
        }
    }
    // Once the corners are made, other widths reuse them.
    QImage image(400, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    drawFrame(painter, Rect::make(0, 0, 50, 60), filled, color);
    const auto corners = frameCornerCacheSize();
    for (double width = 51; width < 400; width += 7.5)
        drawFrame(painter, Rect::make(0, 0, width, 60), filled, color);
    EXPECT_EQ(frameCornerCacheSize(), corners);
}

}}
}
