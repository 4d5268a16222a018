#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"

#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using Manager = ScreenSelectorMouseManager;
using A = Manager::SelectionAttribute;

petrin::Rect prect(double x, double y, double w, double h) { return petrin::Rect::make(x, y, w, h); }

TEST(HitTest, FindsTheHandleUnderThePoint)
{
    struct Case {
        const char* what;
        petrin::Rect rect;
        petrin::Point point;
        std::optional<A> expected;
    };
    const auto square = prect(100, 100, 100, 100);
    const Case cases[] = {
        {"8 left of the left edge at mid height", square, {92, 150}, A::left},
        {"8 right of the right edge", square, {208, 150}, std::nullopt},
        {"9 below the bottom", square, {150, 91}, std::nullopt},
        {"on the bottom-left corner", square, {100, 100}, A::bottomLeft},
        {"on the top-right corner", square, {200, 200}, A::topRight},
        {"on the top-left corner", square, {100, 200}, A::topLeft},
        {"on the bottom-right corner", square, {200, 100}, A::bottomRight},
        {"the centre", square, {150, 150}, A::origin},
        {"4 inside the left edge at mid height", square, {104, 150}, A::left},
        {"4 inside the left edge, 30 above the bottom", square, {104, 130}, A::left},
        {"near the top edge, away from its centre", square, {170, 203}, A::top},
        {"17x17 at (8.5, 8.5)", prect(0, 0, 17, 17), {8.5, 8.5}, A::origin},
        {"12x100 at (1, 2)", prect(0, 0, 12, 100), {1, 2}, A::bottomLeft},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Manager::attribute(c.rect, c.point), c.expected) << c.what;
}

TEST(HitTest, ANarrowRectangleHasNoInnerPart)
{
    const auto narrow = prect(0, 0, 16, 100);
    for (double x = 0; x < 16; x += 0.5) {
        for (double y = 0; y < 100; y += 2.5)
            EXPECT_NE(Manager::attribute(narrow, {x, y}), A::origin) << x << ", " << y;
    }
}

TEST(HitTest, DistancesNeedAnAxisAlignedSegmentBesideThePoint)
{
    EXPECT_EQ(Manager::distance(petrin::Point {1, 1}, Manager::Segment {{0, 0}, {0, 0}}, 8), std::nullopt);
    EXPECT_EQ(Manager::distance(petrin::Point {1, 1}, Manager::Segment {{0, 0}, {5, 5}}, 8), std::nullopt);
    EXPECT_EQ(Manager::distance(petrin::Point {3, 12}, Manager::Segment {{0, 0}, {0, 10}}, 8), std::nullopt);
    EXPECT_EQ(Manager::distance(petrin::Point {3, 10}, Manager::Segment {{0, 10}, {0, 0}}, 8), 3.0);
    EXPECT_EQ(Manager::distance(petrin::Point {4, -6}, Manager::Segment {{0, 0}, {10, 0}}, 5), std::nullopt);
    EXPECT_EQ(Manager::distance(petrin::Point {3, 4}, petrin::Point {0, 0}, 5), 5.0);
    // Inside the box but farther than the limit.
    EXPECT_EQ(Manager::distance(petrin::Point {4, 4}, petrin::Point {0, 0}, 5), std::nullopt);
    // The box excludes its maximum edges.
    EXPECT_EQ(Manager::distance(petrin::Point {5, 0}, petrin::Point {0, 0}, 5), std::nullopt);
}

class SelectorCursorTest : public support::EventLoopTest { };

TEST_F(SelectorCursorTest, CursorsHaveTheirHotSpots)
{
    EXPECT_EQ(SelectorCursors::crosshair().hotSpot(), QPoint(11, 11));
    auto camera = SelectorCursors::camera();
    EXPECT_EQ(camera.hotSpot(), QPoint(14, 14));
    EXPECT_EQ(camera.pixmap().size(), QSize(28, 28));
    for (auto arrow : {SelectorCursors::topLeftBottomRightArrow(), SelectorCursors::topRightBottomLeftArrow(),
             SelectorCursors::topBottomArrow(), SelectorCursors::leftRightArrow()})
        EXPECT_EQ(arrow.hotSpot(), QPoint(arrow.pixmap().width() / 2, arrow.pixmap().height() / 2));
    EXPECT_EQ(SelectorCursors::crosshair().pixmap().toImage(), SelectorCursors::crosshair().pixmap().toImage());
}

TEST_F(SelectorCursorTest, HandlesAndModesKeepOneCursorEach)
{
    EXPECT_EQ(&Manager::cursor(ScreenSelection::Mode::area), &Manager::cursor(ScreenSelection::Mode::area));
    EXPECT_EQ(Manager::cursor(ScreenSelection::Mode::area).hotSpot(), QPoint(11, 11));
    EXPECT_EQ(Manager::cursor(ScreenSelection::Mode::window).hotSpot(), QPoint(14, 14));
    EXPECT_EQ(&Manager::cursor(A::topLeft), &Manager::cursor(A::bottomRight));
    EXPECT_EQ(&Manager::cursor(A::left), &Manager::cursor(A::right));
    EXPECT_NE(&Manager::cursor(A::top), &Manager::cursor(A::left));
    EXPECT_EQ(Manager::cursor(A::origin).shape(), Qt::OpenHandCursor);
}

TEST(SelectorCursorDeathTest, AMissingImageStops)
{
    EXPECT_DEATH(SelectorCursors::image("Cursor.Missing"), "Missing cursor image Cursor.Missing.");
}

}}
}
