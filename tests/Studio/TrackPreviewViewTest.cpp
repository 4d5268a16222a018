#include "MovieFixture.hpp"
#include "TimelineViewFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Preview/TrackPreviewGenerator.hpp"
#include "Studio/Preview/TrackPreviewLayout.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"

#include "Platform/Reactive/TestScheduler.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <algorithm>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using petrin::Rect;
using platform::ui::ViewNode;
using studioTest::at;
using studioTest::near;
using studioTest::RecordingSource;

class TrackPreviewViewTest : public support::WidgetTest {
protected:
    // A preview view of `height` points inside a host of the device scale.
    std::shared_ptr<TrackPreviewView> place(double width, double height, double secondLength)
    {
        auto view = ViewNode::make<TrackPreviewView>();
        view->setFrame(Rect::make(0, 0, width, height));
        view->setSecondLength(secondLength);
        host.rootNode()->addSubview(view);
        return view;
    }
    // Gives every cell of the view's generator a flat picture of its own colour.
    std::vector<QColor> paintCells(const TrackPreviewView& view, const std::vector<std::size_t>& only = {})
    {
        std::vector<QColor> colors;
        TrackPreviewGenerator::Previews previews;
        const auto size = *view.generator()->maximumSize();
        const auto& times = view.previewTimes();
        for (std::size_t k = 0; k < times.size(); ++k) {
            colors.push_back(QColor(int(20 + 9 * k) % 256, 200 - int(7 * k) % 200, 60));
            if (only.empty() || std::find(only.begin(), only.end(), k) != only.end())
                previews.emplace(times[k], studioTest::flatPicture(colors.back(), size.width, size.height));
        }
        view.generator()->setPreviews(previews);
        return colors;
    }

    // A view of `width` × 56 points at 25 points per second over a recording source,
    // which has been asked once.
    std::pair<std::shared_ptr<RecordingSource>, std::shared_ptr<TrackPreviewView>> placeRecorded(double width)
    {
        auto source = RecordingSource::make(10, Size(64, 48));
        auto view = place(width, 56, 25);
        view->setTrack(Track::make(source));
        EXPECT_EQ(source->asked.size(), 1u);
        return {source, view};
    }

    studioTest::ScaledHost host {1};
};

TEST_F(TrackPreviewViewTest, AsksItsGeneratorInDevicePixels)
{
    host.scale = 2;
    auto source = RecordingSource::make(10, Size(64, 48));
    auto view = place(200, 56, 25);
    EXPECT_FALSE(view->generator());
    auto track = Track::make(source);
    view->setTrack(track);
    ASSERT_TRUE(view->generator());
    EXPECT_EQ(view->generator()->track(), track);
    ASSERT_EQ(source->asked.size(), 1u);
    // 112 pixels high, so 149 wide (64 × 112 / 48), at 50 pixels per second: 2.98 s a cell.
    EXPECT_EQ(source->asked[0].maximumSize, petrin::Size(149, 112));
    ASSERT_GE(source->asked[0].times.size(), 2u);
    EXPECT_NEAR(source->asked[0].times[0], 1.49, 1e-9);
    EXPECT_NEAR(source->asked[0].times[1], 1.49 + 2.98, 1e-9);
    EXPECT_EQ(view->previewTimes(), source->asked[0].times);

    // The same track again changes nothing.
    const auto generator = view->generator();
    view->setTrack(track);
    EXPECT_EQ(view->generator(), generator);
    EXPECT_EQ(source->asked.size(), 1u);
    view->setTrack(nullptr);
    EXPECT_FALSE(view->generator());
    EXPECT_TRUE(view->previewTimes().empty());
}

TEST_F(TrackPreviewViewTest, DrawsTheSlotsAnchoredAtTheMediaStart)
{
    // Previews 40 points wide (a 40 × 56 source at 56 points) and 150 points trimmed away.
    auto track = Track::make(RecordingSource::make(10, Size(40, 56)));
    track->container()->setTrim({1.5, 0});
    auto view = place(200, 56, 100);
    view->setTrack(track);
    ASSERT_EQ(view->previewTimes().size(), 25u);
    const auto colors = paintCells(*view);
    const QImage image = studioTest::render(*view, 200, 56);
    support::writeScreenshot(image.scaled(800, 224), QStringLiteral("strip"));

    EXPECT_EQ(view->drawnSlots(), std::make_pair(std::size_t(3), std::size_t(9)));
    // Slot 3 from x −30 to 10, slot 4 from 10 with its separator at 9.
    EXPECT_TRUE(near(at(image, 5, 28), colors[3], 2)) << at(image, 5, 28).name().toStdString();
    EXPECT_TRUE(near(at(image, 20, 28), colors[4], 2));
    EXPECT_TRUE(near(at(image, 9, 28), studioTest::over(TrackPreviewView::Color::frameBorder(), colors[3]), 3))
        << at(image, 9, 28).name().toStdString();
    EXPECT_TRUE(near(at(image, 10, 28), colors[4], 2));
    EXPECT_TRUE(near(at(image, 195, 28), colors[8], 2));
    // The darkened 1-point edge.
    EXPECT_TRUE(near(at(image, 0, 28), studioTest::over(TrackPreviewView::Color::previewBorder(), colors[3]), 3));
    EXPECT_TRUE(near(at(image, 20, 0), studioTest::over(TrackPreviewView::Color::previewBorder(), colors[4]), 3));

    // The six visible thumbnails are kept as images until the generator drops them.
    EXPECT_EQ(view->thumbnailCount(), 6u);
    view->generator()->setPreviews({});
    EXPECT_TRUE(support::pumpUntil([&] { return view->thumbnailCount() == 0; }, 60s));

    // Only the slots meeting the dirty rectangle are looked up.
    QImage part(200, 56, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&part);
        view->render(painter, Rect::make(100, 0, 30, 56));
    }
    EXPECT_EQ(view->drawnSlots(), std::make_pair(std::size_t(6), std::size_t(7)));
}

TEST_F(TrackPreviewViewTest, DrawsNoSlotPastTheTimesAndTheNearestPreviewForAMissingOne)
{
    // 2 s at 100 points per second: five 40-point cells, at 0.2, 0.6 … 1.8 s. The source
    // has pictures only for the first and the last.
    auto source = RecordingSource::make(2, Size(40, 56));
    const QColor early(200, 40, 40), late(40, 40, 200);
    source->answer = [&](double time) -> std::optional<platform::graphics::CIImage> {
        if (time < 0.3)
            return studioTest::flatPicture(early, 40, 56);
        if (time > 1.7)
            return studioTest::flatPicture(late, 40, 56);
        return std::nullopt;
    };
    auto track = Track::make(source);
    track->container()->setTrim({1.5, 0});
    auto view = place(200, 56, 100);
    view->setTrack(track);
    ASSERT_EQ(view->previewTimes().size(), 5u);
    const auto generator = view->generator();
    ASSERT_TRUE(support::pumpUntil([&] { return generator->pendingTimes().empty() && generator->availableTimes().size() == 2; }, 60s));
    const QImage image = studioTest::render(*view, 200, 56);
    EXPECT_EQ(view->drawnSlots(), std::make_pair(std::size_t(3), std::size_t(5)));
    // Slot 3 (1.4 s) has no preview of its own: 1.8 s is the nearest.
    EXPECT_TRUE(near(at(image, 5, 28), late, 2)) << at(image, 5, 28).name().toStdString();
    EXPECT_TRUE(near(at(image, 20, 28), late, 2));
    // Past slot 4 (from x 50) the strip stays black.
    EXPECT_EQ(at(image, 60, 28), QColor(0, 0, 0));
    EXPECT_EQ(at(image, 150, 28), QColor(0, 0, 0));
}

TEST_F(TrackPreviewViewTest, ALayoutAsksWithoutCancellingAndANewTrackCancelsFirst)
{
    auto [source, view] = placeRecorded(200);
    ASSERT_EQ(source->asked.size(), 1u);
    const auto first = source->asked[0].request;
    view->setNeedsLayout(true);
    view->layoutSubtreeIfNeeded();
    EXPECT_FALSE(first->isCancelled());
    EXPECT_EQ(view->previewTimes(), source->asked[0].times);

    auto other = RecordingSource::make(5, Size(64, 48));
    std::size_t askedOfOtherWhenCancelled = 99;
    auto watch = first->statusSignal().observeValues([&](Request::Status status) {
        if (status == Request::Status::cancelled)
            askedOfOtherWhenCancelled = other->asked.size();
    });
    view->setTrack(Track::make(other));
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(askedOfOtherWhenCancelled, 0u);
    EXPECT_EQ(other->asked.size(), 1u);

    // Moving to a window asks again, cancelling first.
    const auto second = other->asked[0].request;
    view->viewDidChangeBackingProperties();
    EXPECT_TRUE(second->isCancelled());
}

// Every view's zoom rest on virtual time while it lives.
struct RequestClock {
    RequestClock() { TrackPreviewView::setRequestScheduler(clock); }
    ~RequestClock() { TrackPreviewView::setRequestScheduler(nullptr); }
    RequestClock(const RequestClock&) = delete;
    RequestClock& operator=(const RequestClock&) = delete;
    std::shared_ptr<platform::reactive::TestScheduler> clock = platform::reactive::TestScheduler::make();
};

TEST_F(TrackPreviewViewTest, AZoomDragLaysTheSlotsOutAtOnceAndAsksOnceItRests)
{
    auto [source, view] = placeRecorded(300);
    ASSERT_EQ(source->asked.size(), 1u);
    const auto first = source->asked[0].request;
    std::size_t askedWhenCancelled = 0;
    auto watch = first->statusSignal().observeValues([&](Request::Status status) {
        if (status == Request::Status::cancelled)
            askedWhenCancelled = source->asked.size();
    });

    // The zoom moves every 100 ms, within the rest it needs, and then rests.
    RequestClock requestClock;
    auto& clock = requestClock.clock;
    std::vector<double> expected;
    for (int step = 1; step <= 10; ++step) {
        const double secondLength = 25 + 10 * step;
        view->setSecondLength(secondLength);
        layoutPreviewCells(secondLength, 56, 64, 48, 10, expected);
        EXPECT_EQ(view->previewTimes(), expected) << step;
        // Drawn at once with the previews at hand.
        studioTest::render(*view, 300, 56);
        clock->advance(100ms);
        EXPECT_TRUE(view->awaitsRequest()) << step;
        EXPECT_EQ(source->asked.size(), 1u) << step;
        EXPECT_FALSE(first->isCancelled()) << step;
    }
    clock->advance(49ms);
    EXPECT_TRUE(view->awaitsRequest()) << "149 ms after the last step";
    EXPECT_EQ(source->asked.size(), 1u);
    clock->advance(1ms);
    EXPECT_FALSE(view->awaitsRequest()) << "150 ms after the last step";
    ASSERT_TRUE(support::pumpUntil([&] { return source->asked.size() > 1; }, 60s));
    EXPECT_EQ(source->asked.size(), 2u);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(askedWhenCancelled, 1u);
    EXPECT_EQ(view->previewTimes(), expected);
}

// A request its time limit cut off (the source was busy) is made again once the view
// has rested, for the cells still missing; a source that never answers is left alone
// after a few fruitless tries, and a request answered in full is not repeated.
TEST_F(TrackPreviewViewTest, CellsCutOffByTheTimeLimitAreAskedForAgainAfterARest)
{
    RequestClock requestClock;
    auto& clock = requestClock.clock;
    auto [source, view] = placeRecorded(300);
    const auto times = source->asked[0].times;
    ASSERT_FALSE(times.empty());

    // The limit runs out with nothing answered.
    for (int attempt = 1; attempt <= TrackPreviewView::fruitlessRetries; ++attempt) {
        SCOPED_TRACE(attempt);
        source->asked.back().request->cancel();
        ASSERT_TRUE(support::pumpUntil([&] { return view->awaitsRequest(); }, 60s));
        EXPECT_EQ(source->asked.size(), std::size_t(attempt)) << "not at once";
        clock->advance(TrackPreviewView::requestDelay);
        ASSERT_TRUE(support::pumpUntil([&] { return source->asked.size() == std::size_t(attempt + 1); }, 60s));
        EXPECT_EQ(source->asked.back().times, times);
    }
    source->asked.back().request->cancel();
    ASSERT_TRUE(support::pumpUntil([&] { return view->generator()->requests().empty(); }, 60s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->awaitsRequest()) << "no picture came in " << TrackPreviewView::fruitlessRetries << " tries";

    // A picture resets the count; a request answered in full ends the asking.
    paintCells(*view, {0});
    view->setNeedsLayout(true);
    host.rootNode()->layoutSubtreeIfNeeded();
    ASSERT_EQ(source->asked.size(), std::size_t(TrackPreviewView::fruitlessRetries + 2));
    source->asked.back().request->cancel();
    ASSERT_TRUE(support::pumpUntil([&] { return view->awaitsRequest(); }, 60s));
    source->answer = [](double) { return std::optional(studioTest::picture(8, 6)); };
    clock->advance(TrackPreviewView::requestDelay);
    ASSERT_TRUE(support::pumpUntil([&] { return view->generator()->availableTimes().size() == times.size(); }, 60s));
    const auto asked = source->asked.size();
    ASSERT_TRUE(support::pumpUntil([&] { return view->generator()->requests().empty(); }, 60s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->awaitsRequest());
    EXPECT_EQ(source->asked.size(), asked);
}

TEST_F(TrackPreviewViewTest, APreviewOfNoWidthLeavesTheStripBlack)
{
    struct Case {
        double scale;
        Size size;
    };
    // A 1 × 10 000 source gives no cell at all; a 1 × 56 one at scale 4 a cell of 1 pixel,
    // a quarter of a point, which rounds to none.
    for (const Case& c : {Case {1, Size(1, 10000)}, {4, Size(1, 224)}}) {
        host.scale = c.scale;
        auto view = place(200, 56, 100);
        view->setTrack(Track::make(RecordingSource::make(10, c.size)));
        if (view->generator()->maximumSize())
            paintCells(*view);
        const QImage image = studioTest::render(*view, 200, 56, 1);
        // All black but the rounded corners, where the background shows.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                ASSERT_EQ(image.pixelColor(x, y), QColor(0, 0, 0)) << c.scale << " at " << x << ", " << y;
    }
}

TEST_F(TrackPreviewViewTest, ShowsTheMoviesFramesOnceThePreviewsArrive)
{
    struct Case {
        double secondLength;
        double width;
    };
    const auto movie = movieFixture::colourIndexedH264();
    ASSERT_FALSE(movie.empty());
    for (const Case& c : {Case {25, 75}, {100, 300}}) {
        SCOPED_TRACE(c.secondLength);
        auto view = place(c.width, 56, c.secondLength);
        view->setTrack(Track::make(QuickTime::make(movie)));
        const auto times = view->previewTimes();
        ASSERT_FALSE(times.empty());
        const auto generator = view->generator();
        // The movie source cancels a preview request that outlasts its own time limit,
        // which a loaded machine (sanitizers, parallel suites) can pass; the strip asks
        // again at its next layout, as it would on screen.
        int layouts = 0;
        ASSERT_TRUE(support::pumpUntil([&] {
            if (std::all_of(times.begin(), times.end(), [&](double time) { return generator->preview(time).has_value(); }))
                return true;
            if (generator->pendingTimes().empty()) {
                ++layouts;
                view->setNeedsLayout(true);
                view->layoutSubtreeIfNeeded();
            }
            return false;
        }, 120s)) << layouts << " layouts";
        const QImage image = studioTest::render(*view, c.width, 56);
        support::writeScreenshot(image.scaled(int(c.width * 4), 224), QStringLiteral("movie-%1").arg(c.secondLength));
        const double pw = generator->maximumSize()->width;
        for (std::size_t k = 0; k < times.size(); ++k) {
            const double centre = (double(k) + 0.5) * pw;
            if (centre >= c.width)
                break;
            const int frame = int(std::floor(times[k] * 10 + 1e-9));
            const QColor expected((20 * frame) % 256, 128, 0);
            EXPECT_TRUE(near(at(image, centre, 28), expected, 8)) << "slot " << k << " at " << times[k] << " s: "
                                                                  << at(image, centre, 28).name().toStdString();
        }
        EXPECT_GT(view->thumbnailCount(), 0u);
        view->removeFromSuperview();
    }
}

}}
}
