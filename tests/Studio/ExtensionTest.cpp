#include "Studio/Extension/Color.hpp"
#include "Studio/Extension/Cursor.hpp"
#include "Studio/Extension/Geometry.hpp"
#include "Studio/Extension/ImageContext.hpp"
#include "Studio/Extension/MediaTime.hpp"
#include "Studio/Extension/Notification.hpp"
#include "Studio/Extension/Operation.hpp"
#include "Studio/Extension/View.hpp"

#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace studio;
using platform::media::MediaTime;

TEST(ColorFromRGB, TakesTheLowThreeBytes)
{
    for (std::uint32_t rgb : { 0xFF8000u, 0x7FFF8000u }) {
        auto color = colorFromRGB(rgb);
        EXPECT_FLOAT_EQ(color.redF(), 1.0f);
        EXPECT_FLOAT_EQ(color.greenF(), 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(color.blueF(), 0.0f);
        EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);
    }
    EXPECT_NEAR(colorFromRGB(0x000000, 0.25).alphaF(), 0.25, 1e-4); // Qt keeps 16 bits a channel
}

TEST(RectWithInsets, GrowsAndShrinksTheStandardisedRectangle)
{
    const petrin::EdgeInsets insets { 1, 2, 3, 4 };
    EXPECT_EQ(petrin::Rect::make(10, 10, 100, 50) + insets, petrin::Rect::make(8, 9, 106, 54));
    EXPECT_EQ(petrin::Rect::make(10, 10, 100, 50) - insets, petrin::Rect::make(12, 11, 94, 46));
    // The same area given from its other corner.
    EXPECT_EQ(petrin::Rect::make(110, 10, -100, 50) + insets, petrin::Rect::make(8, 9, 106, 54));
    EXPECT_EQ(petrin::Rect::make(110, 60, -100, -50) - insets, petrin::Rect::make(12, 11, 94, 46));
}

TEST(MediaTimeHashing, EveryFieldTakesPart)
{
    MediaTime base = MediaTime::make(3, 600);
    MediaTime otherEpoch = base;
    otherEpoch.epoch = 1;
    MediaTime otherFlags = base;
    otherFlags.flags |= MediaTime::hasBeenRounded;
    std::hash<MediaTime> hash;
    EXPECT_EQ(hash(base), hash(MediaTime::make(3, 600)));
    EXPECT_NE(hash(base), hash(otherEpoch));
    EXPECT_NE(hash(base), hash(otherFlags));
    EXPECT_NE(hash(base), hash(MediaTime::make(3, 601)));
    std::unordered_set<MediaTime> times { base, MediaTime::make(3, 600), MediaTime::make(4, 600) };
    EXPECT_EQ(times.size(), 2u);
}

TEST(NotificationName, JoinsTypeEventAndSuffix)
{
    EXPECT_EQ(notificationName("Composition", "CompositionDidChange"), "CompositionCompositionDidChangeNotification");
}

TEST(DefaultImageContext, IsANewContextPerCall)
{
    auto first = defaultImageContext();
    auto second = defaultImageContext();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
}

TEST(OperationDidCancel, SendsOnceForTheCancellationAndEndsWithTheOperation)
{
    std::shared_ptr<platform::foundation::Operation> operation = platform::foundation::BlockOperation::make([] { });
    int cancellations = 0;
    bool ended = false;
    auto signal = operationDidCancel(operation);
    signal.observe(platform::reactive::Handlers<platform::reactive::Unit, platform::reactive::NoError> {
        .value = [&](const platform::reactive::Unit&) { ++cancellations; },
        .interrupted = [&] { ended = true; },
    });
    operation->setName("changes nothing observed");
    operation->cancel();
    operation->cancel();
    EXPECT_EQ(cancellations, 1);
    EXPECT_FALSE(ended);
    operation.reset();
    EXPECT_TRUE(ended);
}

class ViewExtension : public support::WidgetTest { };

TEST_F(ViewExtension, SuperviewsWalkTheParents)
{
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* leaf = new QWidget(middle);
    EXPECT_EQ(superviews(leaf, false), (std::vector<QWidget*> { middle, &top }));
    EXPECT_EQ(superviews(leaf, true), (std::vector<QWidget*> { leaf, middle, &top }));
    EXPECT_TRUE(superviews(&top, false).empty());
    EXPECT_EQ(superviews(&top, true), (std::vector<QWidget*> { &top }));
    EXPECT_TRUE(superviews(nullptr, true).empty());
}

TEST_F(ViewExtension, FrameAndBoundsFollowMovesAndResizes)
{
    QWidget top;
    top.resize(300, 200);
    auto* child = new QWidget(&top);
    child->setGeometry(10, 20, 30, 40);
    top.show();
    auto frame = reactiveFrame(*child);
    auto bounds = reactiveBounds(*child);
    EXPECT_EQ(frame->value(), petrin::Rect::make(10, 20, 30, 40));
    EXPECT_EQ(bounds->value(), petrin::Rect::make(0, 0, 30, 40));
    std::vector<petrin::Rect> frames, boundsSeen;
    frame->signal().observeValues([&](const petrin::Rect& rect) { frames.push_back(rect); });
    bounds->signal().observeValues([&](const petrin::Rect& rect) { boundsSeen.push_back(rect); });
    child->move(50, 60);
    ASSERT_TRUE(support::pumpUntil([&] { return !frames.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(frames.back(), petrin::Rect::make(50, 60, 30, 40));
    EXPECT_TRUE(boundsSeen.empty());
    child->resize(70, 80);
    ASSERT_TRUE(support::pumpUntil([&] { return !boundsSeen.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(boundsSeen.back(), petrin::Rect::make(0, 0, 70, 80));
    EXPECT_EQ(frames.back(), petrin::Rect::make(50, 60, 70, 80));
    // Once the widget is gone the proxies keep its last geometry.
    delete child;
    EXPECT_EQ(frame->value(), petrin::Rect::make(50, 60, 70, 80));
}

TEST_F(ViewExtension, CursorsCarryTheirHotSpotsInPoints)
{
    for (const QCursor* cursor : { &cursor::trimLeftMid(), &cursor::trimLeftEnd(), &cursor::trimRightMid(), &cursor::trimRightEnd() }) {
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor::hotSpotInPoints(*cursor), (petrin::Point { 13.5, 13.5 }));
        EXPECT_EQ(cursor->pixmap().devicePixelRatio(), 2.0);
    }
    EXPECT_EQ(cursor::hotSpotInPoints(cursor::blade()), (petrin::Point { 3.5, 13.5 }));
    EXPECT_EQ(&cursor::blade(), &cursor::blade());
}

TEST_F(ViewExtension, CursorsHaveOneApplicationFormEach)
{
    struct Case {
        const QCursor& made;
        const platform::ui::Cursor& (*form)();
    };
    for (const auto& c : { Case { cursor::trimLeftMid(), cursor::trimLeftMidCursor }, Case { cursor::trimLeftEnd(), cursor::trimLeftEndCursor },
             Case { cursor::trimRightMid(), cursor::trimRightMidCursor }, Case { cursor::trimRightEnd(), cursor::trimRightEndCursor },
             Case { cursor::blade(), cursor::bladeCursor } }) {
        const auto& form = c.form();
        EXPECT_EQ(&c.form(), &form);
        EXPECT_EQ(form.kind(), platform::ui::Cursor::Kind::image);
        // A copy is the same cursor; the same picture made again is another.
        EXPECT_EQ(platform::ui::Cursor(form), form);
        EXPECT_FALSE(platform::ui::Cursor(c.made.pixmap().toImage(), c.made.hotSpot()) == form);
        const QCursor shown = form.qCursor();
        EXPECT_EQ(shown.hotSpot(), c.made.hotSpot());
        EXPECT_EQ(shown.pixmap().devicePixelRatio(), 2.0);
        EXPECT_EQ(shown.pixmap().size(), c.made.pixmap().size());
    }
    EXPECT_FALSE(cursor::trimLeftMidCursor() == cursor::bladeCursor());
}
